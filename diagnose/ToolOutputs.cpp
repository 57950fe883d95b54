/*
 * Turns the text of routing and socket listings into routes and process names. Both route parsers
 * give the same Route form, with IPv4 destinations written as "default", an address or
 * address/prefix, so a caller can use either source. PortHolders walks ss's users list and leaves
 * it to ProcessEnd to tell where one process really ends.
 */
#include "ToolOutputs.h"

#include "TextParsers.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <sstream>

#ifdef _WIN32
#include <winsock2.h>
#else
#include <arpa/inet.h>
#endif

namespace velqor::diagnose {

std::optional<std::vector<Route>> ParseIpRoutes(std::string_view json) {
    // With exceptions turned off, text that is not JSON comes back as a discarded value.
    const auto document = nlohmann::json::parse(json, nullptr, false);
    if (document.is_discarded() || !document.is_array())
        return std::nullopt;
    std::vector<Route> routes;
    for (const auto& r : document) {
        if (!r.is_object())
            continue;
        // Fields left out get defaults: a route without a type is unicast, one without a table is
        // in main.
        Route route{r.value("type", "unicast"), r.value("dst", ""), r.value("dev", ""),
                    r.value("table", "main")};
        if (route.dst.find(':') != std::string::npos)
            continue; // IPv6
        routes.push_back(std::move(route));
    }
    return routes;
}

std::vector<Route> ParseProcRoutes(std::string_view text) {
    std::vector<Route> routes;
    std::istringstream in{std::string(text)};
    std::string line;
    std::getline(in, line); // the heading
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string dev, dst, gateway, flags, refs, use, metric, mask;
        // A row with fewer than the eight columns up to the mask is passed over, the others still
        // count.
        if (!(fields >> dev >> dst >> gateway >> flags >> refs >> use >> metric >> mask))
            continue;
        const auto hex = [](const std::string& t) {
            return static_cast<uint32_t>(std::strtoul(t.c_str(), nullptr, 16));
        };
        // The file writes addresses as they lie in memory: network order on a
        // little-endian machine reads reversed.
        const auto address = [&](const std::string& t) { return ntohl(hex(t)); };
        const uint32_t d = address(dst), m = address(mask);
        int prefix = 0;
        while (prefix < 32 && (m & (0x80000000u >> prefix)))
            ++prefix;
        // Address and mask must both be zero for "default"; a full mask names a single host and is
        // written without "/32".
        const std::string dstText = (d == 0 && m == 0) ? "default"
                                    : prefix == 32
                                        ? FormatDottedQuad(d)
                                        : FormatDottedQuad(d) + "/" + std::to_string(prefix);
        routes.push_back({"unicast", dstText, dev, "main"});
    }
    return routes;
}

namespace {

// The length of `",pid=N,fd=M)` at text[at], which ends one process of ss's
// users list, or 0 when that is not there.
size_t ProcessEnd(std::string_view text, size_t at, std::string& pid) {
    // The index after the run of digits that starts at from, or from itself when there is none.
    const auto digits = [&](size_t from) {
        size_t to = from;
        while (to < text.size() && std::isdigit(static_cast<unsigned char>(text[to])))
            ++to;
        return to;
    };
    if (text.substr(at, 6) != "\",pid=")
        return 0;
    const size_t pidEnd = digits(at + 6);
    if (pidEnd == at + 6 || text.substr(pidEnd, 4) != ",fd=")
        return 0;
    const size_t fdEnd = digits(pidEnd + 4);
    if (fdEnd == pidEnd + 4 || fdEnd >= text.size() || text[fdEnd] != ')')
        return 0;
    // Set only once the whole pattern has matched, so a failed try leaves the caller's pid alone.
    pid = std::string(text.substr(at + 6, pidEnd - at - 6));
    // For `",pid=42,fd=3)` this is 14, the closing bracket included.
    return fdEnd + 1 - at;
}

} // namespace

std::vector<std::string> PortHolders(std::string_view ssOutput) {
    std::vector<std::string> holders;
    std::istringstream in{std::string(ssOutput)};
    std::string line;
    while (std::getline(in, line)) {
        // The blank after the port, or the line's end, keeps ports such as 19010 out.
        if (line.find(":1901 ") == std::string::npos && !line.ends_with(":1901"))
            continue;
        const size_t users = line.find("users:((");
        if (users == std::string::npos) {
            // Added once per socket, without the check for duplicates that named processes get.
            holders.emplace_back("a process of another user");
            continue;
        }
        // users:(("name",pid=42,fd=3),("other",pid=43,fd=4)). A name may hold
        // quotes and ",pid=": a process ends only where `",pid=N,fd=M)` is
        // followed by the next process or the list's end.
        const std::string_view text(line);
        if (text.substr(users + 8, 1) != "\"")
            continue;
        size_t nameStart = users + 9;
        while (nameStart < text.size()) {
            std::string pid;
            size_t end = 0, at = nameStart;
            for (; at < text.size(); ++at) {
                end = ProcessEnd(text, at, pid);
                const size_t after = at + end;
                // In `(("sshd",pid=1,fd=",pid=42,fd=3))` the first `",pid=` fails, as no digit
                // follows its `fd=`, and the scan goes on to the real end: the name is
                // `sshd",pid=1,fd=` and the PID 42.
                if (end && (text.substr(after, 3) == ",(\"" || text.substr(after, 1) == ")"))
                    break;
                // Cleared so that a scan that runs off the line leaves 0, which ends this line
                // below.
                end = 0;
            }
            if (!end)
                break;
            const std::string holder =
                std::string(text.substr(nameStart, at - nameStart)) + " (pid " + pid + ")";
            // A process with several sockets on the port is named once.
            if (std::find(holders.begin(), holders.end(), holder) == holders.end())
                holders.push_back(holder);
            if (text.substr(at + end, 1) == ")")
                break;
            // Past the `,("` that was matched, to the first character of the next name.
            nameStart = at + end + 3;
        }
    }
    return holders;
}

} // namespace velqor::diagnose
