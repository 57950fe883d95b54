/*
 * Turns the given model rows into one CSV or JSON text, in the order of the row numbers passed.
 * Both walk the rows alike, skip numbers outside the list, and take the warnings from the model's
 * marks. CSV writes them as the sentences of the tooltip, JSON as fixed names that do not depend
 * on the language.
 */
#include "DeviceListExport.h"

#include "DeviceListModel.h"

#include "CsvText.h"
#include "JsonDocument.h"

#include "Mac.h"

#include <algorithm>
#include <vector>

std::string DeviceListCsv(const DeviceListModel& model, std::span<const int> rows) {
    std::string csv(velqor::formats::CSV_BOM);
    const auto line = [&](const QStringList& fields) {
        std::vector<std::string> texts;
        for (const QString& field : fields)
            texts.push_back(field.toStdString());
        csv += velqor::formats::CsvLine(texts);
    };
    // A saved list keeps its columns: readings are of the moment, not of the list.
    QStringList headers;
    // ADAPTER_COLUMN is 4, so with all seven columns present c runs from 0 to 4, leaving out
    // temperature and humidity. The rows below use the same bound, which keeps fields under their
    // headers.
    for (int c = 0; c < std::min(model.columnCount(), ADAPTER_COLUMN + 1); ++c)
        headers << model.headerData(c, Qt::Horizontal).toString();
    headers << DeviceListModel::tr("说明");
    line(headers);
    for (int row : rows) {
        const velqor::DeviceEntry* module = model.module(row);
        if (!module)
            continue;
        QStringList fields;
        for (int c = 0; c < std::min(model.columnCount(), ADAPTER_COLUMN + 1); ++c)
            fields << (c == MAC_COLUMN ? QString::fromStdString(velqor::MacDashedText(module->mac))
                                       : model.text(row, c));
        // marksText puts one mark on each line; joined by "; " a row with two marks stays on one
        // line of the file.
        fields << model.marksText(row).replace(QLatin1Char('\n'), QStringLiteral("; "));
        line(fields);
    }
    return csv;
}

std::string DeviceListJson(const DeviceListModel& model, std::span<const int> rows) {
    using velqor::formats::Json;
    Json modules = Json::array();
    for (int row : rows) {
        const velqor::DeviceEntry* module = model.module(row);
        if (!module)
            continue;
        const ModuleMarks marks = model.marks(row);
        Json item;
        item["ip"] = module->addressText;
        item["mac"] = velqor::MacDashedText(module->mac);
        item["name"] = module->name;
        item["firmware"] = module->firmwareVersion;
        const QString adapter = model.adapter(row);
        // A row knows one adapter at most, so the array holds one name, or nothing when the
        // adapter is unknown.
        item["adapters"] = adapter.isEmpty() ? Json::array() : Json::array({adapter.toStdString()});
        item["sharedMac"] = marks.macOnTwoIps;
        Json named = Json::array();
        const std::pair<bool, const char*> flags[] = {{marks.sharedIp, "sharedIp"},
                                                      {marks.hostIp, "hostIp"},
                                                      {marks.macOnTwoIps, "macOnTwoIps"},
                                                      {marks.unreachable, "unreachable"}};
        for (const auto& [set, name] : flags)
            if (set)
                named.push_back(name);
        item["marks"] = std::move(named);
        modules.push_back(std::move(item));
    }
    Json fields;
    fields["modules"] = std::move(modules);
    return velqor::formats::DumpJson(velqor::formats::Document(std::move(fields)), 2) + "\n";
}
