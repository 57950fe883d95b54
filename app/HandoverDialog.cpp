/*
 * Asks for the three names of a handover and remembers them between uses. The constructor fills
 * the fields from the settings group, handover() reads them back trimmed, and accept() stores that
 * trimmed form before closing. Cancelling goes to reject() and leaves the stored answers as they
 * were.
 */
#include "HandoverDialog.h"

#include "ui_HandoverDialog.h"

#include "DialogFont.h"
#include "Settings.h"

#include <QPushButton>

namespace {

const QString GROUP = QStringLiteral("report");

} // namespace

HandoverDialog::HandoverDialog(QWidget* parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::HandoverDialog>()) {
    setObjectName(QStringLiteral("handoverDialog"));
    m_ui->setupUi(this);
    setFont(DialogFont());
    // Without settings the fields stay as the form has them, and accept() still closes the dialog,
    // just without storing.
    if (const auto settings = OpenSettings()) {
        settings->beginGroup(GROUP);
        m_ui->siteEdit->setText(settings->value(QStringLiteral("site")).toString());
        m_ui->customerEdit->setText(settings->value(QStringLiteral("customer")).toString());
        m_ui->technicianEdit->setText(settings->value(QStringLiteral("technician")).toString());
    }
    // accept() is virtual, so this connection reaches the override below that stores the answers.
    connect(m_ui->buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(m_ui->buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

HandoverDialog::~HandoverDialog() = default;

// A field holding only spaces comes back empty.
Handover HandoverDialog::handover() const {
    return {m_ui->siteEdit->text().trimmed(), m_ui->customerEdit->text().trimmed(),
            m_ui->technicianEdit->text().trimmed()};
}

void HandoverDialog::accept() {
    if (const auto settings = OpenSettings()) {
        const Handover given = handover();
        settings->beginGroup(GROUP);
        settings->setValue(QStringLiteral("site"), given.site);
        settings->setValue(QStringLiteral("customer"), given.customer);
        settings->setValue(QStringLiteral("technician"), given.technician);
    }
    QDialog::accept();
}
