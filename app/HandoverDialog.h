#pragma once
// "调试报告": asks who hands which site over to whom before a report is saved.
// Opens with the answers given last time (the user's settings) and keeps the
// new ones when accepted. Window-modal without a loop of its own: replies go on.

#include <QDialog>

#include <memory>

namespace Ui {
class HandoverDialog;
}

struct Handover {
    QString site;
    QString customer;
    QString technician;
};

class HandoverDialog : public QDialog {
    Q_OBJECT
public:
    explicit HandoverDialog(QWidget* parent);
    ~HandoverDialog() override;

    [[nodiscard]] Handover handover() const;

    void accept() override;

private:
    std::unique_ptr<Ui::HandoverDialog> m_ui;
};
