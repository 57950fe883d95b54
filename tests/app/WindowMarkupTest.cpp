// Texts a module sends are shown as they are: a module whose name and target
// addresses hold markup is listed, read and chosen, and no widget, item or
// tooltip of the window renders that markup, nor opens the file an image tag
// names. The report's PDF shows the same texts literally.

#include "PageTestSupport.h"

#include "DeviceListModel.h"
#include "MessageBoxes.h"
#include "ReportPdf.h"

#include "NetParamRecord.h"
#include "ParamBlock.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextFrame>
#include <QToolTip>
#include <QTreeView>

#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace velqor::apptest {
namespace {

// A file of the test's own, watched: whether anything opened it since.
class WatchedFile {
public:
    WatchedFile() {
        path = m_dir.filePath(QStringLiteral("probe.png"));
        QImage image(4, 4, QImage::Format_RGB32);
        image.fill(Qt::red);
        m_saved = image.save(path);
        m_fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (m_fd >= 0)
            m_watch =
                inotify_add_watch(m_fd, QFile::encodeName(path).constData(), IN_OPEN | IN_ACCESS);
    }
    ~WatchedFile() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    bool ok() const { return m_dir.isValid() && m_saved && m_fd >= 0 && m_watch >= 0; }
    bool opened() const {
        alignas(inotify_event) char events[4096];
        return ::read(m_fd, events, sizeof events) > 0;
    }
    QString dir() const { return m_dir.path(); }

    QString path;

private:
    QTemporaryDir m_dir;
    bool m_saved = false;
    int m_fd = -1;
    int m_watch = -1;
};

// What a widget does with a text in this format: shown as it is, or parsed as
// markup. Parsed markup must carry nothing but the text: no image, no link, no
// bold or italics, no table, and no entity left for the reader to see.
std::string Rendered(const QString& text, Qt::TextFormat format) {
    const bool rich =
        format == Qt::RichText || (format == Qt::AutoText && Qt::mightBeRichText(text));
    if (!rich)
        return {};
    QTextDocument document;
    document.setHtml(text);
    if (!document.rootFrame()->childFrames().isEmpty())
        return "a table or frame";
    for (QTextBlock block = document.begin(); block != document.end(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat f = it.fragment().charFormat();
            if (f.isImageFormat())
                return "an image";
            if (f.isAnchor())
                return "a link";
            if (f.fontWeight() > QFont::Normal || f.fontItalic() || f.fontUnderline())
                return "emphasis";
        }
    const QString shown = document.toPlainText();
    for (const char* entity : {"&lt;", "&gt;", "&amp;", "&quot;"})
        if (shown.contains(QLatin1String(entity)))
            return std::string("the entity ") + entity;
    return {};
}

// The text a widget shows for it, markup resolved.
QString ShownText(const QString& text, Qt::TextFormat format) {
    const bool rich =
        format == Qt::RichText || (format == Qt::AutoText && Qt::mightBeRichText(text));
    if (!rich)
        return text;
    QTextDocument document;
    document.setHtml(text);
    return document.toPlainText();
}

std::string Where(const QWidget* w) {
    return w->metaObject()->className() + std::string(" ") + w->objectName().toStdString();
}

class WindowMarkup : public PageTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(file.ok());
        name = QStringLiteral("<img src=\"%1\"><b>x</b>").arg(file.path);
        sim::SimOptions options = Modules(2);
        options.name = name.toStdString();
        ASSERT_NO_FATAL_FAILURE(StartSimulator(options));

        // Before the window listens, the first module is given target addresses
        // with markup, as another tool could write them.
        const sim::SimModule module = Module(0);
        NetParamRecord record = module.record;
        for (size_t k = 0; k < CONNECTION_COUNT; ++k) {
            ConnectionEntry entry = record.connection(k);
            const auto bytes = TargetAddressBytes(TARGET.toStdString());
            ASSERT_TRUE(bytes && SetTargetAddressText(entry, *bytes));
            record.setConnection(k, entry);
        }
        ASSERT_TRUE(SendToSimulator(EncodeWriteNetRequest(record, module.mac)));
        ASSERT_EQ(Module(0).record, record);

        ASSERT_NO_FATAL_FAILURE(Open(std::nullopt));
        Search();
        ASSERT_NO_FATAL_FAILURE(Choose(module.mac));
        ASSERT_NO_FATAL_FAILURE(ShowTab(1));
        window->infoLog().clear();
        Click(Device<QPushButton>("readButton"));
        ASSERT_TRUE(LogReads("读取设备参数...\r\n读取设备参数成功！\r\n"));
        ASSERT_NO_FATAL_FAILURE(ShowTab(0));
    }

    // Every tooltip shown as a user's hover would, every label's text, every
    // cell and tooltip of every item view, every text edit's document.
    void Sweep(const char* when) {
        std::vector<std::string> problems;
        const auto check = [&](const std::string& what, const QString& text,
                               Qt::TextFormat format) {
            if (const std::string found = Rendered(text, format); !found.empty())
                problems.push_back(what + " renders " + found + ": " + text.toStdString());
        };
        const auto showTip = [](QWidget* w, const QString& tip) {
            QToolTip::showText(w->mapToGlobal(w->rect().center()), tip, w);
            QCoreApplication::processEvents();
            QToolTip::hideText();
            QCoreApplication::processEvents();
        };
        int tips = 0;
        // A tooltip shown goes away later: hold the widgets so that one gone is skipped.
        QList<QPointer<QWidget>> widgets;
        for (QWidget* w : QApplication::allWidgets())
            widgets << w;
        for (const QPointer<QWidget>& held : widgets) {
            QWidget* w = held.data();
            if (!w)
                continue;
            if (!w->toolTip().isEmpty()) {
                ++tips;
                check(Where(w) + " tooltip", w->toolTip(), Qt::AutoText);
                showTip(w, w->toolTip());
            }
            if (auto* label = qobject_cast<QLabel*>(w))
                check(Where(w) + " text", label->text(), label->textFormat());
            if (auto* edit = qobject_cast<QTextEdit*>(w))
                check(Where(w) + " document", edit->toHtml(), Qt::RichText);
            if (auto* edit = qobject_cast<QPlainTextEdit*>(w))
                check(Where(w) + " document", edit->document()->toHtml(), Qt::RichText);
            auto* view = qobject_cast<QAbstractItemView*>(w);
            if (!view || !view->model())
                continue;
            const QAbstractItemModel& model = *view->model();
            for (int row = 0; row < model.rowCount(); ++row)
                for (int column = 0; column < model.columnCount(); ++column) {
                    const QModelIndex index = model.index(row, column);
                    const std::string cell = Where(w) + " row " + std::to_string(row) + " column " +
                                             std::to_string(column);
                    const QString tip = index.data(Qt::ToolTipRole).toString();
                    if (!tip.isEmpty()) {
                        ++tips;
                        check(cell + " tooltip", tip, Qt::AutoText);
                        showTip(view->viewport(), tip);
                    }
                }
        }
        EXPECT_GT(tips, 0) << when;
        EXPECT_TRUE(problems.empty()) << when << ":\n" << ::testing::PrintToString(problems);
        EXPECT_FALSE(file.opened()) << when << ": " << file.path.toStdString() << " was opened";
    }

    // The header shows the chosen module with its name, and says it in its tooltip.
    void ExpectHeaderNamesTheModule() {
        auto* header = Child<QLabel>(*window, "moduleHeader");
        ASSERT_NE(header, nullptr);
        EXPECT_TRUE(ShownText(header->text(), header->textFormat()).contains(name))
            << header->text().toStdString();
        EXPECT_TRUE(ShownText(header->toolTip(), Qt::AutoText).contains(name))
            << header->toolTip().toStdString();
    }

    inline static const QString TARGET = QStringLiteral("<b>x</b><i>y</i>");
    WatchedFile file;
    QString name;
};

TEST_F(WindowMarkup, AModulesTextsAreShownAsTheyCame) {
    // The texts reached the pages and the list as they came.
    EXPECT_EQ(Net<QLineEdit>("modbusTcpTargetAddressEdit")->text(), TARGET);
    EXPECT_EQ(window->deviceListModel().text(0, NAME_COLUMN), name);
    ExpectHeaderNamesTheModule();
    Sweep("chosen");

    // With the other module highlighted the header says more, still plainly.
    auto* list = Child<QTreeView>(*window, "deviceList");
    int other = -1;
    for (int row = 0; row < list->model()->rowCount(); ++row)
        if (window->deviceListModel().module(row)->mac != Module(0).mac)
            other = row;
    ASSERT_GE(other, 0);
    list->setCurrentIndex(list->model()->index(other, 0));
    ExpectHeaderNamesTheModule();
    Sweep("another row highlighted");

    // A message box that quotes a module's text shows it as it is.
    QtMessageBoxes real;
    real.open(window.get(), QStringLiteral("Velqor"), name, MessageBoxes::Icon::None, {});
    QMessageBox* box = nullptr;
    ASSERT_TRUE(WaitFor([&] { return (box = window->findChild<QMessageBox*>()) != nullptr; }));
    EXPECT_EQ(box->textFormat(), Qt::PlainText);
    Sweep("message box open");
    box->close();
}

TEST_F(WindowMarkup, TheReportsPdfShowsAModulesTextsLiterally) {
    formats::CommissioningReport report;
    report.time = "2026-12-16T22:57:52+08:00";
    report.host = "host";
    report.tool = "velqor test";
    formats::ReportModule module;
    module.entry.mac = Module(0).mac;
    module.entry.address = Module(0).address;
    module.entry.addressText = "192.168.0.101";
    module.entry.name = name.toStdString();
    module.net = Module(0).record;
    module.device = Module(0).params;
    report.modules.push_back(module);

    const QByteArray pdf = ReportPdf(report);
    ASSERT_FALSE(pdf.isEmpty());
    const std::string pdfPath = (file.dir() + QStringLiteral("/report.pdf")).toStdString();
    const std::string textPath = (file.dir() + QStringLiteral("/report.txt")).toStdString();
    {
        std::ofstream out(pdfPath, std::ios::binary);
        out.write(pdf.constData(), pdf.size());
    }
    ASSERT_EQ(std::system(("pdftotext '" + pdfPath + "' '" + textPath + "'").c_str()), 0)
        << "pdftotext (Debian: poppler-utils) could not read the PDF";
    std::ifstream in(textPath);
    std::stringstream words;
    words << in.rdbuf();
    // pdftotext may break a long line: look for the pieces.
    for (const QString& piece : {QStringLiteral("<img"), QStringLiteral("<b>x</b>"), TARGET})
        EXPECT_NE(words.str().find(piece.toStdString()), std::string::npos)
            << piece.toStdString() << " in:\n"
            << words.str();
    EXPECT_FALSE(file.opened());
}

} // namespace
} // namespace velqor::apptest
