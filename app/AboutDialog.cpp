/*
 * Builds the About window: setupUi() creates the widgets from the form, then the font from
 * DialogFont() is applied.
 */
#include "AboutDialog.h"

#include "DialogFont.h"
#include "ui_AboutDialog.h"

AboutDialog::AboutDialog(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint),
      m_ui(std::make_unique<Ui::AboutDialog>()) {
    m_ui->setupUi(this);
    setFont(DialogFont());
}

AboutDialog::~AboutDialog() = default;
