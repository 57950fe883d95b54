#pragma once
// The About box, dialog template 100.

#include <QDialog>

#include <memory>

namespace Ui {
class Dialog100;
}

class CAboutDlg : public QDialog {
    Q_OBJECT
public:
    explicit CAboutDlg(QWidget* parent = nullptr);
    ~CAboutDlg() override;

private:
    std::unique_ptr<Ui::Dialog100> m_ui;
};
