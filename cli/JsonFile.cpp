#include "CliError.h"
#include "Commands.h"

#include <fstream>

namespace velqor::cli {

Json ReadJsonFile(const std::string& path) {
    std::ifstream in(path);
    if (!in)
        throw BadValue("cannot open '" + path + "'");
    try {
        return Json::parse(in);
    } catch (const Json::parse_error& e) {
        throw BadValue("'" + path + "' is not valid JSON: " + e.what());
    }
}

} // namespace velqor::cli
