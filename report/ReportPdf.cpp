#include "ReportPdf.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QTextDocument>
#include <QTranslator>

#include <map>
#include <memory>
#include <string>

namespace {

using velqor::formats::ReportField;
using velqor::formats::ReportSheet;
using velqor::formats::ReportSheetModule;

class ReportPdfText {
    Q_DECLARE_TR_FUNCTIONS(ReportPdf)

public:
    // The label of each field the tables show; a field without one is shown
    // within another row (the check's address, unit and time).
    static QString label(const std::string& key) {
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
            {"tempUpper", QT_TR_NOOP("温度上限值")},
            {"tempLower", QT_TR_NOOP("温度下限值")},
            {"tempHysteresis", QT_TR_NOOP("温度回差值")},
            {"tempUpperRelay", QT_TR_NOOP("温度上限值 继电器关联")},
            {"tempLowerRelay", QT_TR_NOOP("温度下限值 继电器关联")},
            {"humUpper", QT_TR_NOOP("湿度上限值")},
            {"humLower", QT_TR_NOOP("湿度下限值")},
            {"humHysteresis", QT_TR_NOOP("湿度回差值")},
            {"humUpperRelay", QT_TR_NOOP("湿度上限值 继电器关联")},
            {"humLowerRelay", QT_TR_NOOP("湿度下限值 继电器关联")},
            {"tempCalibration", QT_TR_NOOP("温度校准值")},
            {"humCalibration", QT_TR_NOOP("湿度校准值")},
            {"problem", QT_TR_NOOP("读取失败")},
            {"modbusCheck.text", QT_TR_NOOP("Modbus-TCP检测")},
            {"modbusCheck.ip", QT_TR_NOOP("检测地址")},
        };
        const auto found = labels.find(key);
        return found == labels.end() ? QString() : tr(found->second);
    }

    // The value as the window's pages show it.
    static QString value(const std::string& key, const std::string& text,
                         const std::map<std::string, std::string>& all) {
        const QString value = QString::fromStdString(text);
        if (key == "ipMode")
            return text == "static" ? QStringLiteral("StaticIP") : QStringLiteral("DHCP/autoIP");
        if (key == "workMode")
            return text == "server" ? QStringLiteral("TCP Server") : QStringLiteral("TCP Client");
        if (key.ends_with("Relay") && text == "none")
            return tr("无");
        if (key == "modbusCheck.ip") {
            // "192.168.0.10:502，单元号 1，用时 3.2 ms"
            return tr("%1:%2，单元号 %3，用时 %4 ms")
                .arg(value, QString::fromStdString(all.at("modbusCheck.port")),
                     QString::fromStdString(all.at("modbusCheck.unit")),
                     QString::fromStdString(all.at("modbusCheck.ms")));
        }
        return value;
    }

    static QString title() { return tr("调试报告"); }
    static QString made() { return tr("时间"); }
    static QString computer() { return tr("计算机"); }
    static QString tool() { return tr("工具"); }
    static QString count() { return tr("设备数量"); }
    static QString unknown() { return tr("（未应答搜索）"); }
};

QString Cell(const QString& text) {
    return QStringLiteral("<td>") + text.toHtmlEscaped() + QStringLiteral("</td>");
}

QString ModuleTable(const ReportSheetModule& module) {
    const std::vector<ReportField>& fields = module.fields;
    std::map<std::string, std::string> all;
    for (const ReportField& field : fields)
        all[field.key] = field.text;
    const QString name =
        module.heard ? QString::fromStdString(module.name) : ReportPdfText::unknown();
    QString html =
        QStringLiteral("<h2>") +
        (QString::fromStdString(all.at("mac")) + QStringLiteral("  ") + name).toHtmlEscaped() +
        QStringLiteral("</h2><table border=\"1\" cellspacing=\"0\" cellpadding=\"3\" "
                       "width=\"100%\">");
    for (const ReportField& field : fields) {
        const QString label = ReportPdfText::label(field.key);
        if (label.isEmpty() || field.text.empty())
            continue;
        html += QStringLiteral("<tr>") + Cell(label) +
                Cell(ReportPdfText::value(field.key, field.text, all)) + QStringLiteral("</tr>");
    }
    return html + QStringLiteral("</table>");
}

QString ReportHtml(const ReportSheet& report) {
    QString html = QStringLiteral("<html><body><h1>") + ReportPdfText::title().toHtmlEscaped() +
                   QStringLiteral("</h1><table cellpadding=\"2\">");
    const std::pair<QString, QString> facts[] = {
        {ReportPdfText::made(), QString::fromStdString(report.time)},
        {ReportPdfText::computer(), QString::fromStdString(report.host)},
        {ReportPdfText::tool(), QString::fromStdString(report.tool)},
        {ReportPdfText::count(), QString::number(report.modules.size())},
    };
    for (const auto& [label, value] : facts)
        html += QStringLiteral("<tr>") + Cell(label) + Cell(value) + QStringLiteral("</tr>");
    html += QStringLiteral("</table>");
    for (const ReportSheetModule& module : report.modules)
        html += ModuleTable(module);
    return html + QStringLiteral("</body></html>");
}

} // namespace

QByteArray ReportPdf(const velqor::formats::CommissioningReport& report) {
    return ReportPdf(velqor::formats::ReportSheetOf(report));
}

QByteArray ReportPdf(const ReportSheet& report) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setPageMargins(QMarginsF(15, 15, 15, 15), QPageLayout::Millimeter);
        writer.setTitle(ReportPdfText::title());
        writer.setCreator(QString::fromStdString(report.tool));
        QTextDocument document;
        document.setHtml(ReportHtml(report));
        document.print(&writer);
    }
    return bytes;
}

QByteArray EnglishReportPdf(const ReportSheet& report) {
    // Qt's notes (a runtime folder not set, say) are no business of a shell's user.
    const QtMessageHandler previous =
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    std::unique_ptr<QGuiApplication> app;
    if (!QCoreApplication::instance()) {
        // Drawn without a display: the offscreen platform still has the fonts.
        static int argc = 3;
        static char name[] = "velqor-report-pdf", option[] = "-platform", platform[] = "offscreen";
        static char* argv[] = {name, option, platform, nullptr};
        app = std::make_unique<QGuiApplication>(argc, argv);
    }
    QTranslator english;
    const bool loaded = english.load(QStringLiteral(":/velqor/i18n/velqor_en.qm"));
    if (loaded)
        QCoreApplication::installTranslator(&english);
    const QByteArray bytes = ReportPdf(report);
    if (loaded)
        QCoreApplication::removeTranslator(&english);
    qInstallMessageHandler(previous);
    return bytes;
}
