#pragma once
// Reading the query of a request the game sent. Everything here is hostile input: nothing is
// trusted until it has been checked, and a refusal says which parameter is at fault.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "Upload.h"

namespace parlevo::server {

// Parameters in the order they came, names and values percent-decoded.
using Params = std::vector<std::pair<std::string, std::string>>;

// A request the server will not store: the HTTP status (400, 403) and why.
struct Refusal {
    int status = 400;
    std::string reason;
};

// Splits "a=1&b=2" and decodes %XX escapes; a bad escape refuses the whole query.
std::variant<Params, Refusal> parseQuery(std::string_view rawQuery);

// "3:0:1_7:1:0_12:0:0"; nullopt unless every item is a decimal key and two 0/1 flags.
std::optional<std::vector<AchievementFlags>> parseAchievementString(std::string_view text);

// statistic.php: checks the session, the achievement string and the digest (MD5 of the session,
// the digest text and the achievement string, lower-case hex). A bad digest is 403, anything else
// malformed 400.
std::variant<Upload, Refusal> readUpload(const Params& params, std::string_view digestText, int64_t now);

// errorController.php
std::variant<ErrorReport, Refusal> readErrorReport(const Params& params, int64_t now);

// Equal texts, compared in a time that depends only on the length of `expected` (for secrets).
bool constantTimeEqual(std::string_view given, std::string_view expected);

}  // namespace parlevo::server
