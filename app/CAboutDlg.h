/*
 * A modal-capable Qt dialog that owns its generated form and does its setup in the constructor.
 */
#pragma once
// The About box, dialog template 100.

#include <QDialog>

#include <memory>

namespace Ui {
class AboutDialog;
}

class CAboutDlg : public QDialog {
    Q_OBJECT
public:
    explicit CAboutDlg(QWidget* parent = nullptr);
    ~CAboutDlg() override;

private:
    std::unique_ptr<Ui::AboutDialog> m_ui;
};
