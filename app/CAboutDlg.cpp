/*
 * Fills the dialog from its generated form, framed by a title bar, system menu and close button,
 * then applies the shared font.
 */
#include "CAboutDlg.h"

#include "DialogFont.h"
#include "ui_Dialog100.h"

CAboutDlg::CAboutDlg(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint),
      m_ui(std::make_unique<Ui::Dialog100>()) {
    m_ui->setupUi(this);
    setFont(DialogFont());
}

CAboutDlg::~CAboutDlg() = default;
