// The query of a request to the statistics server, as any client may send it: decoded, read as an
// upload and as an error report. Whatever is accepted must be what the server promises to store.
#include <cstdint>
#include <string>
#include <string_view>

#include "Query.h"
#include "statistic/WebTextFileChecker.h"

using namespace parlevo;

namespace {

void check(bool ok) {
    if (!ok) __builtin_trap();
}

bool isSession(const std::string& s) {
    if (s.size() != 32) return false;
    for (const char c : s)
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view raw(reinterpret_cast<const char*>(data), size);
    (void)server::parseAchievementString(raw);
    const auto parsed = server::parseQuery(raw);
    if (const auto* refusal = std::get_if<server::Refusal>(&parsed)) {
        check(refusal->status == 400 && !refusal->reason.empty());
        return 0;
    }
    const auto& params = std::get<server::Params>(parsed);
    // Encoded again as the game encodes, the parameters read back the same.
    std::string again;
    for (const auto& [name, value] : params) {
        if (!again.empty()) again += '&';
        again += statistic::WebTextFileChecker::percentEncode(name) + "=" +
                 statistic::WebTextFileChecker::percentEncode(value);
    }
    const auto reparsed = server::parseQuery(again);
    check(std::holds_alternative<server::Params>(reparsed) && std::get<server::Params>(reparsed) == params);

    const auto upload = server::readUpload(params, "SETME", 1);
    if (const auto* u = std::get_if<server::Upload>(&upload)) {
        check(isSession(u->session));
        const auto flags = server::parseAchievementString(u->achiv);
        check(flags && *flags == u->flags);
        check(u->platform >= 0 && u->platform <= 2 && (u->restart == 0 || u->restart == 1));
    } else {
        const int status = std::get<server::Refusal>(upload).status;
        check(status == 400 || status == 403);
    }
    const auto report = server::readErrorReport(params, 1);
    if (const auto* e = std::get_if<server::ErrorReport>(&report)) check(isSession(e->session));
    return 0;
}
