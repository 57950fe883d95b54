/*
 * Turns a commissioning report into PDF bytes by way of HTML. Small functions build HTML fragments
 * from a module's fields, Layout gathers them into page bodies through PageLayout, which measures
 * them with a QTextDocument, and draw() then paints the finished pages. Painting has to wait until
 * Layout is done, because the page count stands on each page. Fields are looked up with at(), so a
 * sheet must carry the keys used here, with empty text where there is no value; a missing key
 * throws std::out_of_range.
 */
#include "ReportPdf.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QCoreApplication>
#include <QFont>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QStringList>
#include <QTextDocument>
#include <QTranslator>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using velqor::formats::CommissioningReport;
using velqor::formats::ReportField;
using velqor::formats::ReportSheet;
using velqor::formats::ReportSheetModule;

// Holds the report's texts under one translation context. tr() runs at the time of use, so the
// language follows the translator installed at that moment. The results are plain text and need
// escaping before they go into HTML.
class ReportPdfText {
    Q_DECLARE_TR_FUNCTIONS(ReportPdf)

public:
    // The label of each field the module's block shows by key.
    static QString label(const std::string& key) {
        // The map is built once and therefore keeps the source texts; a translated string stored
        // here would stay in the language of the first call.
        static const std::map<std::string, const char*> labels = {
            {"mac", QT_TR_NOOP("MAC地址")},
            {"ip", QT_TR_NOOP("设备IP")},
            {"name", QT_TR_NOOP("设备名称")},
            {"firmware", QT_TR_NOOP("固件版本")},
            {"ipMode", QT_TR_NOOP("IP获取方式")},
            {"staticIp", QT_TR_NOOP("静态IP")},
            {"subnetMask", QT_TR_NOOP("子网掩码")},
            {"gateway", QT_TR_NOOP("网关地址")},
            {"modbusTcp.localPort", QT_TR_NOOP("ModBus-TCP 本地端口")},
            {"modbusTcp.targetAddress", QT_TR_NOOP("ModBus-TCP 目标地址")},
            {"modbusTcp.targetPort", QT_TR_NOOP("ModBus-TCP 目标端口")},
            {"workMode", QT_TR_NOOP("工作模式")},
            {"modbusAddress", QT_TR_NOOP("ModBus地址")},
            {"problem", QT_TR_NOOP("读取失败")},
            {"modbusCheck.text", QT_TR_NOOP("Modbus-TCP检测")},
            {"reading", QT_TR_NOOP("读数")},
        };
        const auto found = labels.find(key);
        return found == labels.end() ? QString() : tr(found->second);
    }

    // How the check ended, in a word or two: the summary's column.
    static QString ending(const std::string& ending, const std::string& problem) {
        // An empty outcome means there is no check result; the problem text then tells a failed
        // read from a module that was not checked.
        if (ending.empty())
            return problem.empty() ? tr("未检测") : tr("读取失败");
        static const std::map<std::string, const char*> words = {
            {"answers", QT_TR_NOOP("应答")},
            {"exception", QT_TR_NOOP("异常应答")},
            {"refused", QT_TR_NOOP("拒绝连接")},
            {"noAnswer", QT_TR_NOOP("无应答")},
            {"connectFailed", QT_TR_NOOP("连接失败")},
            {"closed", QT_TR_NOOP("连接被关闭")},
            {"wrongAnswer", QT_TR_NOOP("应答不符")},
            {"clientMode", QT_TR_NOOP("客户端模式，未检测")},
            {"noAddress", QT_TR_NOOP("没有地址，未检测")},
        };
        const auto found = words.find(ending);
        // An outcome missing from the table is shown as it came, so it is still visible in the
        // report.
        return found == words.end() ? QString::fromStdString(ending) : tr(found->second);
    }

    static QString relay(const std::string& text) {
        return text == "none" ? tr("无") : QString::fromStdString(text);
    }

    static QString title() { return tr("调试报告"); }
    static QString site() { return tr("现场"); }
    static QString customer() { return tr("客户"); }
    static QString technician() { return tr("调试人员"); }
    static QString made() { return tr("时间"); }
    static QString computer() { return tr("计算机"); }
    static QString tool() { return tr("工具"); }
    static QString summary() { return tr("设备一览"); }
    static QString summaryGoesOn() { return tr("设备一览（续）"); }
    static QString counts(size_t modules, size_t answering, size_t wrong) {
        return tr("设备数量：%1，应答Modbus-TCP：%2，有问题：%3")
            .arg(modules)
            .arg(answering)
            .arg(wrong);
    }
    static QString unit() { return tr("单元号"); }
    static QString check() { return tr("Modbus-TCP检测"); }
    static QString modules() { return tr("各设备"); }
    static QString module(size_t number, size_t count) {
        return tr("设备 %1 / %2").arg(number).arg(count);
    }
    static QString unknown() { return tr("（未应答搜索）"); }
    static QString temperature() { return tr("温度"); }
    static QString humidity() { return tr("湿度"); }
    static QString upper() { return tr("上限值"); }
    static QString lower() { return tr("下限值"); }
    static QString hysteresis() { return tr("回差值"); }
    static QString calibration() { return tr("校准值"); }
    static QString relayHeader() { return tr("继电器"); }
    // The four texts go into one arg() call, which fills the places in a single pass; chained
    // calls would also replace a "%2" that came in with an earlier text.
    static QString where(const QString& ip, const QString& port, const QString& unit,
                         const QString& ms) {
        // "192.168.0.10:502，单元号 1，用时 3.2 ms"
        return tr("%1:%2，单元号 %3，用时 %4 ms").arg(ip, port, unit, ms);
    }
    static QString registers(const QString& first, const QString& values) {
        return tr("寄存器 %1：%2").arg(first, values);
    }
    static QString signatures() { return tr("签字"); }
    static QString signedBy(const QString& role) { return tr("%1签字：").arg(role); }
    static QString date() { return tr("日期："); }
    static QString page(int number, int count) { return tr("%1 / %2").arg(number).arg(count); }
};

// Every text from a module or the user is escaped here: plain text, never markup.
QString Plain(const std::string& text) {
    return QString::fromStdString(text).toHtmlEscaped();
}
QString Plain(const QString& text) {
    return text.toHtmlEscaped();
}

// Puts the content in as it is, so the caller must have escaped it.
QString Cell(const QString& escaped, const char* attributes = "") {
    return QStringLiteral("<td %1>%2</td>").arg(QLatin1String(attributes), escaped);
}
QString HeaderCell(const QString& escaped) {
    return QStringLiteral("<th bgcolor=\"#e4e4e4\" align=\"left\">%1</th>").arg(escaped);
}

const QString TABLE =
    QStringLiteral("<table border=\"1\" cellspacing=\"0\" cellpadding=\"3\" width=\"100%\" "
                   "style=\"border-collapse: collapse; border-color: #888888;\">");

using Fields = std::map<std::string, std::string>;

// Indexes the fields by key for the at() lookups below; when a key comes twice, the later text
// wins.
Fields FieldsOf(const ReportSheetModule& module) {
    Fields all;
    for (const ReportField& field : module.fields)
        all[field.key] = field.text;
    return all;
}

// Where something is wrong with a module: its read failed or it did not answer.
bool Wrong(const ReportSheetModule& module, const Fields& all) {
    // The flag is read and not the outcome text, so a module without a read problem is still
    // marked whenever answers is false.
    return !all.at("problem").empty() || !module.answers;
}
const QString WRONG_MARK = QStringLiteral("⚠");

// Gives the figures with one decimal: "23.46" and "45" become "23.5 °C  45.0 %RH". A text that is
// no number, the empty one included, is left out, so the result can be empty, and ModuleBlock then
// drops the line.
QString Reading(const Fields& all) {
    QStringList parts;
    const auto figure = [&](const char* key, const char* unit) {
        bool number = false;
        const double value = QString::fromStdString(all.at(key)).toDouble(&number);
        if (number)
            parts << QStringLiteral("%1 %2").arg(value, 0, 'f', 1).arg(QString::fromUtf8(unit));
    };
    figure("reading.temperature", "°C");
    figure("reading.humidity", "%RH");
    return parts.join(QStringLiteral("  "));
}

QString Name(const ReportSheetModule& module) {
    return module.heard ? QString::fromStdString(module.name) : ReportPdfText::unknown();
}

QString Ending(const Fields& all) {
    return ReportPdfText::ending(all.at("modbusCheck.outcome"), all.at("problem"));
}

// Prefers the unit on record with the check; without a check address it falls back to the module's
// own modbusAddress field.
QString UnitId(const Fields& all) {
    if (!all.at("modbusCheck.ip").empty())
        return QString::fromStdString(all.at("modbusCheck.unit"));
    return QString::fromStdString(all.at("modbusAddress"));
}

// The value of a field as the window's pages show it, escaped.
QString Shown(const std::string& key, const std::map<std::string, std::string>& all) {
    const std::string& text = all.at(key);
    // An empty mode skips both branches and stays empty; otherwise a setting without a value would
    // be shown as DHCP or TCP Client.
    if (key == "ipMode" && !text.empty())
        return text == "static" ? QStringLiteral("StaticIP") : QStringLiteral("DHCP/autoIP");
    if (key == "workMode" && !text.empty())
        return text == "server" ? QStringLiteral("TCP Server") : QStringLiteral("TCP Client");
    return Plain(text);
}

// The result is HTML already and must not go through Plain() again, which would print "&nbsp;" as
// text. The hard space keeps a number and its unit on one line, and an empty value gives an empty
// cell instead of a lone unit.
QString WithUnit(const std::string& text, const char* unit) {
    return text.empty() ? QString()
                        : Plain(text) + QStringLiteral("&nbsp;") + QString::fromUtf8(unit);
}

QString TitleBlock(const ReportSheet& report) {
    QString html = QStringLiteral("<h1>") + Plain(ReportPdfText::title()) +
                   QStringLiteral("</h1><table cellpadding=\"3\" cellspacing=\"0\">");
    const std::pair<QString, QString> facts[] = {
        {ReportPdfText::site(), Plain(report.site)},
        {ReportPdfText::customer(), Plain(report.customer)},
        {ReportPdfText::technician(), Plain(report.technician)},
        {ReportPdfText::made(), Plain(velqor::formats::ReportTimeShown(report.time))},
        {ReportPdfText::computer(), Plain(report.host)},
        {ReportPdfText::tool(), Plain(report.tool)},
    };
    for (const auto& [label, value] : facts)
        html += QStringLiteral("<tr><td><b>%1</b></td><td>%2</td></tr>").arg(Plain(label), value);
    return html + QStringLiteral("</table>");
}

// Counts over the whole report, not over the rows of one page, and shows the figures under the
// first heading alone. A module that answered but whose read failed is in both counts, so the two
// can add up to more than the total.
QString SummaryHeading(const ReportSheet& report, bool first) {
    size_t answering = 0;
    size_t wrong = 0;
    for (const ReportSheetModule& module : report.modules) {
        answering += module.answers ? 1 : 0;
        wrong += Wrong(module, FieldsOf(module)) ? 1 : 0;
    }
    if (!first)
        return QStringLiteral("<h2>") + Plain(ReportPdfText::summaryGoesOn()) +
               QStringLiteral("</h2>");
    return QStringLiteral("<h2>") + Plain(ReportPdfText::summary()) + QStringLiteral("</h2><p>") +
           Plain(ReportPdfText::counts(report.modules.size(), answering, wrong)) +
           QStringLiteral("</p>");
}

// Leaves the table open for Layout to add rows and close it. The eighth header is empty and stands
// above the warning mark.
QString SummaryHeader() {
    QString html = TABLE + QStringLiteral("<tr>");
    for (const QString& header :
         {QStringLiteral("#"), ReportPdfText::label("name"), ReportPdfText::label("mac"),
          ReportPdfText::label("ip"), ReportPdfText::unit(), ReportPdfText::check(),
          ReportPdfText::label("reading"), QString()})
        html += HeaderCell(Plain(header));
    return html + QStringLiteral("</tr>");
}

// The cells follow the order of SummaryHeader's eight columns; a change to one needs the same
// change in the other.
QString SummaryRow(const ReportSheetModule& module, size_t number) {
    const Fields all = FieldsOf(module);
    return QStringLiteral("<tr>") + Cell(QString::number(number)) + Cell(Plain(Name(module))) +
           Cell(Plain(all.at("mac"))) + Cell(Plain(all.at("ip"))) + Cell(Plain(UnitId(all))) +
           Cell(Plain(Ending(all))) + Cell(Plain(Reading(all))) +
           Cell(Wrong(module, all) ? WRONG_MARK : QString(), "align=\"center\"") +
           QStringLiteral("</tr>");
}

// Makes one row per key in the order given, also for an empty value. A key needs an entry in
// label(), or its label is empty, and in the field map, or the lookup throws.
QString KeyValues(const std::vector<std::string>& keys,
                  const std::map<std::string, std::string>& all) {
    QString html = QStringLiteral("<table cellpadding=\"2\" cellspacing=\"0\" width=\"100%\">");
    for (const std::string& key : keys)
        html += QStringLiteral("<tr><td width=\"50%\">%1</td><td>%2</td></tr>")
                    .arg(Plain(ReportPdfText::label(key)), Shown(key, all));
    return html + QStringLiteral("</table>");
}

QString LimitsTable(const std::map<std::string, std::string>& all) {
    QString html = TABLE + QStringLiteral("<tr>");
    for (const QString& header :
         {QString(), ReportPdfText::upper(), ReportPdfText::relayHeader(), ReportPdfText::lower(),
          ReportPdfText::relayHeader(), ReportPdfText::hysteresis(), ReportPdfText::calibration()})
        html += HeaderCell(Plain(header));
    html += QStringLiteral("</tr>");
    // The prefix makes the keys: "temp" reads tempUpper, tempUpperRelay, tempLower and so on, and
    // "hum" does the same for humidity. The seven cells must keep the order of the headers above.
    const auto row = [&](const QString& name, const std::string& prefix, const char* unit) {
        return QStringLiteral("<tr>") + Cell(Plain(name)) +
               Cell(WithUnit(all.at(prefix + "Upper"), unit)) +
               Cell(Plain(ReportPdfText::relay(all.at(prefix + "UpperRelay")))) +
               Cell(WithUnit(all.at(prefix + "Lower"), unit)) +
               Cell(Plain(ReportPdfText::relay(all.at(prefix + "LowerRelay")))) +
               Cell(WithUnit(all.at(prefix + "Hysteresis"), unit)) +
               Cell(WithUnit(all.at(prefix + "Calibration"), unit)) + QStringLiteral("</tr>");
    };
    html += row(ReportPdfText::temperature(), "temp", "°C");
    html += row(ReportPdfText::humidity(), "hum", "%RH");
    return html + QStringLiteral("</table>");
}

// Builds plain text, escaped by the caller, from up to four parts: the ending, where the check
// went, the register values and the exception code.
QString CheckLine(const ReportSheetModule& module, const Fields& all) {
    QString line = Ending(all);
    if (!all.at("modbusCheck.ip").empty())
        line += QStringLiteral("：") +
                ReportPdfText::where(QString::fromStdString(all.at("modbusCheck.ip")),
                                     QString::fromStdString(all.at("modbusCheck.port")),
                                     QString::fromStdString(all.at("modbusCheck.unit")),
                                     QString::fromStdString(all.at("modbusCheck.ms")));
    if (all.at("modbusCheck.outcome") == "answers" && !all.at("modbusCheck.values").empty())
        line += QStringLiteral("；") +
                ReportPdfText::registers(QString::number(module.firstRegister),
                                         QString::fromStdString(all.at("modbusCheck.values")));
    // Two hex digits with a leading zero: code 2 gives " (0x02)" and code 11 gives " (0x0b)".
    if (module.exception)
        line += QStringLiteral(" (0x%1)").arg(*module.exception, 2, 16, QLatin1Char('0'));
    return line;
}

// A module's block: its heading, its settings in two columns, its limits, and
// how its check ended. Drawn whole on one page.
QString ModuleBlock(const ReportSheetModule& module, size_t number, size_t count) {
    const Fields all = FieldsOf(module);
    // The heading is joined from unescaped parts and escaped once as a whole below; escaping the
    // name here as well would show its "&" as "&amp;".
    QString heading = ReportPdfText::module(number, count) + QStringLiteral("  ") + Name(module) +
                      QStringLiteral("  ") + QString::fromStdString(all.at("mac"));
    if (Wrong(module, all))
        heading += QStringLiteral("  ") + WRONG_MARK;
    QString html = QStringLiteral("<h3>") + Plain(heading) + QStringLiteral("</h3>");
    html += QStringLiteral("<table cellspacing=\"0\" cellpadding=\"0\" width=\"100%\"><tr>"
                           "<td width=\"50%\" valign=\"top\">") +
            KeyValues({"ip", "ipMode", "staticIp", "subnetMask", "gateway", "workMode"}, all) +
            QStringLiteral("</td><td width=\"50%\" valign=\"top\">") +
            KeyValues({"firmware", "modbusTcp.localPort", "modbusTcp.targetAddress",
                       "modbusTcp.targetPort", "modbusAddress"},
                      all) +
            QStringLiteral("</td></tr></table>");
    // Limits only where the device parameters were read.
    if (!all.at("tempUpper").empty())
        html += LimitsTable(all);
    QString facts;
    if (!all.at("problem").empty())
        facts += QStringLiteral("<tr><td width=\"25%\">%1</td><td>%2</td></tr>")
                     .arg(Plain(ReportPdfText::label("problem")), Plain(all.at("problem")));
    // This row is added for each module, so the table below is never empty; the problem and the
    // reading come in only when there is one.
    facts += QStringLiteral("<tr><td width=\"25%\">%1</td><td>%2</td></tr>")
                 .arg(Plain(ReportPdfText::check()), Plain(CheckLine(module, all)));
    if (const QString reading = Reading(all); !reading.isEmpty())
        facts += QStringLiteral("<tr><td width=\"25%\">%1</td><td>%2</td></tr>")
                     .arg(Plain(ReportPdfText::label("reading")), Plain(reading));
    return html + QStringLiteral("<table cellpadding=\"2\" cellspacing=\"0\" width=\"100%\">") +
           facts + QStringLiteral("</table>");
}

// The lines to sign on are underscores, and the empty row after each role adds space below it.
QString SignatureBlock() {
    QString html = QStringLiteral("<h2>") + Plain(ReportPdfText::signatures()) +
                   QStringLiteral("</h2><table cellpadding=\"6\" cellspacing=\"0\" "
                                  "width=\"100%\">");
    for (const QString& role : {ReportPdfText::technician(), ReportPdfText::customer()})
        html += QStringLiteral("<tr><td width=\"30%\" nowrap>%1</td>"
                               "<td width=\"40%\">____________________________</td>"
                               "<td width=\"10%\" nowrap>%2</td>"
                               "<td>______________</td></tr><tr><td colspan=\"4\"></td></tr>")
                    .arg(Plain(ReportPdfText::signedBy(role)), Plain(ReportPdfText::date()));
    return html + QStringLiteral("</table>");
}

// Lays out HTML on the writer's pages: whole blocks, each page's height measured.
class PageLayout {
public:
    // Page size and margins must be set on the writer beforehand, as the usable height is worked
    // out once, here. It is in device units: at 1200 dpi, 2.5 lines of 9 points take 2.5 * 1200 *
    // 9 / 72 = 375 units off the page.
    explicit PageLayout(QPdfWriter& writer) : m_writer(writer) {
        m_font = QFont();
        m_font.setPointSizeF(9);
        // The page number's line stays free at the bottom.
        m_height = writer.height() - 2.5 * writer.resolution() * 9 / 72;
    }

    // Measuring and painting both go through here, so a page is painted with the same line breaks
    // it was measured with.
    std::unique_ptr<QTextDocument> document(const QString& body) const {
        auto document = std::make_unique<QTextDocument>();
        // Makes the layout use the writer's resolution; with the screen's, the measured height
        // could not be compared with m_height.
        document->documentLayout()->setPaintDevice(&m_writer);
        document->setDefaultFont(m_font);
        document->setDocumentMargin(0);
        document->setHtml(QStringLiteral("<html><body>") + body + QStringLiteral("</body></html>"));
        document->setTextWidth(m_writer.width());
        return document;
    }

    [[nodiscard]] bool fits(const QString& body) const {
        return document(body)->size().height() <= m_height;
    }

    // Adds the block to the page, or starts a new page with it.
    void add(const QString& block) {
        // An empty page takes the block unmeasured, so a block taller than a page does not leave a
        // blank page before it.
        if (!m_pages.back().isEmpty() && !fits(m_pages.back() + block))
            m_pages.emplace_back();
        m_pages.back() += block;
    }
    void newPage() {
        // A second call in a row has no effect, so callers need not know whether the page is still
        // empty.
        if (!m_pages.back().isEmpty())
            m_pages.emplace_back();
    }
    [[nodiscard]] const QString& current() const { return m_pages.back(); }

    void draw() {
        QPainter painter(&m_writer);
        const int count = static_cast<int>(m_pages.size());
        for (int i = 0; i < count; ++i) {
            // The writer starts with its first page open, so a new one is asked for before the
            // second and later pages.
            if (i > 0)
                m_writer.newPage();
            document(m_pages[static_cast<size_t>(i)])->drawContents(&painter);
            painter.setFont(m_font);
            painter.drawText(QRect(0, 0, m_writer.width(), m_writer.height()),
                             Qt::AlignHCenter | Qt::AlignBottom, ReportPdfText::page(i + 1, count));
        }
    }

private:
    // Borrowed: the writer must outlive this object.
    QPdfWriter& m_writer;
    QFont m_font;
    double m_height = 0;
    // Starts with one empty page, and pages are added but not removed, so back() is always valid.
    std::vector<QString> m_pages{QString()};
};

// Fills the pages in reading order: title, summary, module blocks, signatures. The do-while runs
// at least once, so a report without modules still gets the summary's heading and header.
void Layout(const ReportSheet& report, PageLayout& layout) {
    layout.add(TitleBlock(report));
    // The summary table goes on over as many pages as it needs, its header on each.
    size_t next = 0;
    bool first = true;
    do {
        QString table = SummaryHeading(report, first) + SummaryHeader();
        const QString start = layout.current();
        // Heading and header move to a new page together when they do not fit below the title. In
        // later rounds the page is fresh and the test is skipped.
        if (!start.isEmpty() && !layout.fits(start + table + QStringLiteral("</table>"))) {
            layout.newPage();
        }
        const QString page = layout.current();
        size_t rows = 0;
        while (next < report.modules.size()) {
            const QString row = SummaryRow(report.modules[next], next + 1);
            // The first row goes in unmeasured, so each round places at least one module and a row
            // taller than a page cannot keep the loop going forever. If 18 of 30 rows fit, next
            // stops at 18 and the following page begins with number 19.
            if (rows > 0 && !layout.fits(page + table + row + QStringLiteral("</table>")))
                break;
            table += row;
            ++rows;
            ++next;
        }
        // add() measures the closed table once more: if the unmeasured first row was too much
        // below the title, the whole table moves to a new page.
        layout.add(table + QStringLiteral("</table>"));
        first = false;
        if (next < report.modules.size())
            layout.newPage();
    } while (next < report.modules.size());

    // Then the modules, each block whole on a page.
    layout.newPage();
    for (size_t i = 0; i < report.modules.size(); ++i)
        layout.add(ModuleBlock(report.modules[i], i + 1, report.modules.size()));
    // The signatures follow the last module on the same page if there is room, else on a page of
    // their own.
    layout.add(SignatureBlock());
}

} // namespace

QByteArray ReportPdf(const CommissioningReport& report) {
    return ReportPdf(velqor::formats::ReportSheetOf(report));
}

QByteArray ReportPdf(const ReportSheet& report) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        // The inner block ends the writer, which writes into bytes through the buffer, before
        // bytes is returned.
        QPdfWriter writer(&buffer);
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setPageMargins(QMarginsF(15, 15, 15, 12), QPageLayout::Millimeter);
        writer.setTitle(ReportPdfText::title());
        writer.setCreator(QString::fromStdString(report.tool));
        PageLayout layout(writer);
        Layout(report, layout);
        layout.draw();
    }
    return bytes;
}

QByteArray StandaloneReportPdf(const ReportSheet& report) {
    // Qt's notes (a runtime folder not set, say) are no business of a shell's user.
    const QtMessageHandler previous =
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    std::unique_ptr<QGuiApplication> app;
    if (!QCoreApplication::instance()) {
        // Drawn without a display: the offscreen platform still has the fonts.
        static int argc = 3;
        // QGuiApplication refers to argc and argv for as long as it lives, hence the static
        // storage; the texts are writable arrays because argv holds char pointers.
        static char name[] = "velqor-report-pdf", option[] = "-platform", platform[] = "offscreen";
        static char* argv[] = {name, option, platform, nullptr};
        app = std::make_unique<QGuiApplication>(argc, argv);
    }
    // The texts are the Chinese sources: only English needs a translator.
    QTranslator english;
    // Both parts must hold: when the English texts cannot be loaded, the report is still drawn, in
    // Chinese.
    const bool loaded =
        report.language == "en" && english.load(QStringLiteral(":/velqor/i18n/velqor_en.qm"));
    if (loaded)
        QCoreApplication::installTranslator(&english);
    const QByteArray bytes = ReportPdf(report);
    // An application that was there before the call goes on running, so this translator must not
    // stay installed in it.
    if (loaded)
        QCoreApplication::removeTranslator(&english);
    qInstallMessageHandler(previous);
    return bytes;
}

std::string ReportPdfLanguage() {
    // Any title other than the source text counts as English. The English translation must
    // therefore contain this title, and the literal must stay the same as the one in title().
    return ReportPdfText::title() == QStringLiteral("调试报告") ? "zh" : "en";
}
