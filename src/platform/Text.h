#pragma once
// UTF-8 text helpers. Lengths and cuts count characters (code points), never bytes.
#include <string>
#include <string_view>
#include <vector>

namespace parlevo::platform::text {

// Number of characters; invalid bytes count one each.
size_t length(std::string_view s);
// The first `count` characters.
std::string left(std::string_view s, size_t count);
// Characters from `start`, at most `count` of them.
std::string mid(std::string_view s, size_t start, size_t count = std::string::npos);
bool startsWith(std::string_view s, std::string_view prefix);
bool endsWith(std::string_view s, std::string_view suffix);
bool contains(std::string_view s, std::string_view part);
// Letter case ignored for ASCII letters.
bool equalsIgnoreCase(std::string_view a, std::string_view b);
// Blanks (space, tab, line breaks) removed at both ends.
std::string_view trim(std::string_view s);
std::vector<std::string> split(std::string_view s, char separator);
// Splits at any of the separators, keeping empty pieces.
std::vector<std::string> splitAny(std::string_view s, std::string_view separators);
std::string replaceAll(std::string s, std::string_view from, std::string_view to);
bool isValidUtf8(std::string_view s);
// The text with every byte that does not belong to a valid UTF-8 sequence replaced by U+FFFD.
std::string toValidUtf8(std::string_view s);
// Drops a leading UTF-8 byte-order mark.
std::string_view stripBom(std::string_view s);
inline constexpr std::string_view Bom = "\xEF\xBB\xBF";

}  // namespace parlevo::platform::text
