/*
 * Counts player figures from the store and renders them as one Russian HTML page with its styles
 * and SVG charts inline and no script. collectFigures runs first: it takes the store's report and
 * walks the latest state of each session to count endings and the last state reached in each story
 * thread. renderAdminPage then reads only those figures, the story and the page links, and joins
 * the sections in a fixed order. Section helpers return strings of markup. Text from the store or
 * the story passes through escape on its way into them, while literals and numbers are written as
 * they are.
 */
#include "AdminPage.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <string_view>
#include <unordered_map>

#include "platform/Text.h"

namespace parlevo::server {

namespace {

// Text from uploads and story files, made safe for HTML text and attribute values. Stray bytes
// become U+FFFD, and so do control characters other than tab and line breaks.
std::string escape(std::string_view raw) {
    // Repairing the bytes first lets the loop work byte by byte: in valid UTF-8 each byte of a
    // multi-byte character has its high bit set, so none can be mistaken for an ASCII character
    // handled below.
    const std::string text = platform::text::isValidUtf8(raw) ? std::string(raw) : platform::text::toValidUtf8(raw);
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    for (const char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&#39;"; break;
            case '\t':
            case '\n':
            case '\r': out += c; break;
            default:
                // Without the cast, a platform with signed char would see bytes from 0x80 up as
                // negative, and every Cyrillic letter would become replacement characters.
                if ((static_cast<unsigned char>(c) < 0x20) || c == 0x7f)
                    out += "\xEF\xBF\xBD";
                else
                    out += c;
        }
    }
    return out;
}

// At most `limit` characters (code points) of a UTF-8 text, with "…" when it was longer.
std::string clip(std::string_view text, size_t limit) {
    // Counts the bytes that start a character and skips continuation bytes (10xxxxxx), so a cut
    // never splits a character. With limit 2, "añb" has starts at bytes 0, 1 and 3; the third
    // start finds chars == 2, and the result is the first 3 bytes, "añ", plus the ellipsis. A text
    // of exactly `limit` characters comes back whole.
    size_t chars = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
        if (chars == limit) return std::string(text.substr(0, i)) + "…";
        ++chars;
    }
    return std::string(text);
}

// A decimal with a fixed number of digits after the point, whatever the locale.
std::string fixed(double value, int digits) {
    char buffer[64];
    // std::to_chars writes no terminating zero, so the string's end has to come from result.ptr.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, digits);
    return std::string(buffer, result.ptr);
}

// For SVG coordinates, where a locale's decimal comma would be read as a separator between
// numbers.
std::string geometry(double value) { return fixed(value, 2); }

// The part as a share of the whole, in percent to one decimal; 0 for an empty whole.
double percent(int64_t part, int64_t whole) {
    // The conversion to double comes before the division, since integers would give 0 for any part
    // smaller than the whole. Nothing is rounded here: 1 of 3 gives 33.333..., which callers turn
    // into "33.3" with fixed(..., 1).
    return whole > 0 ? 100.0 * static_cast<double>(part) / static_cast<double>(whole) : 0.0;
}

// Seconds since the Unix epoch as a 20-character UTC time; 0 gives "1970-01-01T00:00:00Z".
// shownTime recognises exactly this shape, so the two must change together.
std::string isoUtc(int64_t seconds) {
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buffer[32];
    std::strftime(buffer, sizeof buffer, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return buffer;
}

// "2026-12-23T18:58:07Z" as "2026-12-23 18:58:07 UTC".
std::string shownTime(const std::string& iso) {
    // Takes 10 characters of date and 8 of time, dropping the T and the Z. A string of another
    // shape is returned unchanged.
    if (iso.size() == 20 && iso[10] == 'T' && iso.back() == 'Z')
        return iso.substr(0, 10) + " " + iso.substr(11, 8) + " UTC";
    return iso;
}

// `what` goes into the markup unescaped, so pass only fixed text or text already escaped.
std::string emptyPanel(const std::string& what) {
    return "<div class=\"empty\" data-empty=\"true\">Пока нет данных: " + what + "</div>\n";
}

// Falls back from description to summary to the bare number. State 12 described as "intro" gives
// "intro (12)", while a summary is shown without the number. The result is raw story text, so
// whoever writes it into the page must escape it.
std::string stateName(int32_t state, const StoryInfo& story) {
    const auto it = story.states.find(state);
    if (it == story.states.end()) return "состояние " + std::to_string(state);
    if (!it->second.description.empty()) return it->second.description + " (" + std::to_string(state) + ")";
    if (!it->second.summary.empty()) return it->second.summary;
    return "состояние " + std::to_string(state);
}

// One bar of a horizontal chart.
struct Bar {
    std::string label;      // shown at the left, cut to fit
    std::string full;       // the tooltip: the whole label and what the value means
    // Written into the attribute without escaping, unlike the other strings here, so it must stay
    // a plain number.
    std::string valueMark;  // data-value, machine-readable
    std::string valueText;  // shown at the right
    // Must share its unit with the `scale` given to horizontalBars: achievements uses percent
    // against 100, endings uses sessions against the sessions walked.
    double value = 0;       // in the unit of the chart's scale
};

// Horizontal layout in SVG units: labels end just before x = 340, bars take 340 to 840, and values
// start at 848. Rows are 26 apart with bars 18 high, which leaves a gap of 8.
constexpr double LabelWidth = 340;
constexpr double BarArea = 500;
constexpr double RowHeight = 26;
constexpr double BarHeight = 18;

// Rows of bars whose lengths are value / scale of the bar area.
std::string horizontalBars(const std::string& chart, const std::vector<Bar>& bars, double scale, const char* colour) {
    // The extra 170 is room for the value text, 1010 in all. Three bars give a height of 3 * 26 +
    // 8 = 86.
    const double width = LabelWidth + BarArea + 170;
    const double height = RowHeight * static_cast<double>(bars.size()) + 8;
    std::string out = "<svg class=\"chart\" data-chart=\"" + chart + "\" width=\"" + geometry(width) + "\" height=\"" +
                      geometry(height) + "\" viewBox=\"0 0 " + geometry(width) + " " + geometry(height) +
                      "\" role=\"img\" xmlns=\"http://www.w3.org/2000/svg\">\n";
    for (size_t i = 0; i < bars.size(); ++i) {
        const Bar& b = bars[i];
        const double y = 4 + RowHeight * static_cast<double>(i);
        // A zero scale gives empty bars instead of a division by zero, and the clamp keeps a bar
        // inside its track. A value of 30 on a scale of 120 gives 500 * 0.25 = 125.
        const double length = scale > 0 ? BarArea * std::clamp(b.value / scale, 0.0, 1.0) : 0.0;
        // Clipping comes before escaping: the other way round, an entity such as &amp; would count
        // as five characters and could be cut in the middle.
        out += "<text class=\"label\" x=\"" + geometry(LabelWidth - 8) + "\" y=\"" + geometry(y + BarHeight - 4) +
               "\" text-anchor=\"end\">" + escape(clip(b.label, 44)) + "</text>\n";
        out += "<rect class=\"track\" x=\"" + geometry(LabelWidth) + "\" y=\"" + geometry(y) + "\" width=\"" +
               geometry(BarArea) + "\" height=\"" + geometry(BarHeight) + "\"/>\n";
        // Carries the whole label, not the clipped one, so a reader of the markup or the tooltip
        // still gets the full text. `chart` and `colour` are written raw and must be literals.
        out += "<rect class=\"bar\" data-chart=\"" + chart + "\" data-label=\"" + escape(b.label) + "\" data-value=\"" +
               b.valueMark + "\" x=\"" + geometry(LabelWidth) + "\" y=\"" + geometry(y) + "\" width=\"" +
               geometry(length) + "\" height=\"" + geometry(BarHeight) + "\" fill=\"" + colour + "\"><title>" +
               escape(b.full) + "</title></rect>\n";
        out += "<text class=\"value\" x=\"" + geometry(LabelWidth + BarArea + 8) + "\" y=\"" +
               geometry(y + BarHeight - 4) + "\">" + escape(b.valueText) + "</text>\n";
    }
    return out + "</svg>\n";
}

// The length check turns away short or trailing text that sscanf alone would let through, and ok()
// turns away dates that do not exist, such as 2026-02-30. The result counts days, so two of them
// can be subtracted to get a gap.
std::optional<std::chrono::sys_days> parseDay(const std::string& day) {
    unsigned y = 0, m = 0, d = 0;
    if (day.size() != 10 || std::sscanf(day.c_str(), "%4u-%2u-%2u", &y, &m, &d) != 3) return std::nullopt;
    const std::chrono::year_month_day ymd{std::chrono::year(static_cast<int>(y)), std::chrono::month(m),
                                          std::chrono::day(d)};
    if (!ymd.ok()) return std::nullopt;
    return std::chrono::sys_days(ymd);
}

// The reverse of parseDay. Zero padding keeps filled-in days in the same 10-character form as the
// days from the report.
std::string dayText(std::chrono::sys_days day) {
    const std::chrono::year_month_day ymd(day);
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%04d-%02u-%02u", static_cast<int>(ymd.year()),
                  static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()));
    return buffer;
}

// The days without uploads between the first and the last are drawn too, as days with nobody.
constexpr int MaxFilledDays = 1000;

// Expects days in ascending order. 2026-03-01 with 4 and 2026-03-04 with 2 come back as four
// entries, the 2nd and 3rd of March with 0. When the list can't be filled, the input is returned
// as it came, never a half-filled copy.
std::vector<std::pair<std::string, int64_t>> everyDay(const std::vector<std::pair<std::string, int64_t>>& days) {
    std::vector<std::pair<std::string, int64_t>> out;
    std::optional<std::chrono::sys_days> previous;
    for (const auto& [day, n] : days) {
        const auto current = parseDay(day);
        // An unreadable day, a repeated day or one out of order ends the filling, since the gap to
        // it would have no meaning.
        if (!current || (previous && *current <= *previous)) return days;
        if (previous) {
            const auto gap = (*current - *previous).count();
            // Checked before the loop, so one far-off date can't make it append a huge run of
            // empty days. Neighbouring days have a gap of 1 and add nothing.
            if (gap > MaxFilledDays) return days;
            for (auto d = *previous + std::chrono::days(1); d < *current; d += std::chrono::days(1))
                out.emplace_back(dayText(d), 0);
        }
        out.emplace_back(day, n);
        previous = current;
        // Many small gaps can add up too, so the total length is limited as well as each gap.
        if (out.size() > MaxFilledDays) return days;
    }
    return out;
}

std::string playersPerDay(const Report& report) {
    std::string out = "<section id=\"players-per-day\">\n<h2>Игроки по дням</h2>\n"
                      "<p class=\"note\">Сколько разных сессий присылало статистику в каждый день (UTC).</p>\n";
    const auto days = everyDay(report.playersPerDay);
    if (days.empty()) return out + emptyPanel("ни одной загрузки статистики.") + "</section>\n";
    // Starting from 1 keeps the division by `most` below valid even if every count is 0.
    int64_t most = 1;
    for (const auto& [day, n] : days) most = std::max(most, n);
    const double left = 56, top = 22, plotWidth = 940, plotHeight = 220, bottom = 44;
    const double width = left + plotWidth + 44, height = top + plotHeight + bottom;
    // The plot width is shared equally between the days. Ten days give slots of 94 and bars held
    // at 48; a very long range would give bars thinner than 1, so they are held at 1 to stay
    // visible.
    const double slot = plotWidth / static_cast<double>(days.size());
    const double barWidth = std::clamp(slot * 0.8, 1.0, 48.0);
    // Rounds days / 12 up, so about a dozen dates are labelled however long the range is: 30 days
    // give every 3rd day, 5 days every day. It can't be 0, as the empty list has already returned,
    // so the modulo below is valid.
    const size_t labelEvery = (days.size() + 11) / 12;
    out += "<svg class=\"chart\" data-chart=\"players-per-day\" width=\"" + geometry(width) + "\" height=\"" +
           geometry(height) + "\" viewBox=\"0 0 " + geometry(width) + " " + geometry(height) +
           "\" role=\"img\" xmlns=\"http://www.w3.org/2000/svg\">\n";
    out += "<line class=\"axis\" x1=\"" + geometry(left) + "\" y1=\"" + geometry(top + plotHeight) + "\" x2=\"" +
           geometry(left + plotWidth) + "\" y2=\"" + geometry(top + plotHeight) + "\"/>\n";
    out += "<line class=\"grid\" x1=\"" + geometry(left) + "\" y1=\"" + geometry(top) + "\" x2=\"" +
           geometry(left + plotWidth) + "\" y2=\"" + geometry(top) + "\"/>\n";
    out += "<text class=\"tick\" x=\"" + geometry(left - 6) + "\" y=\"" + geometry(top + 4) +
           "\" text-anchor=\"end\">" + std::to_string(most) + "</text>\n";
    out += "<text class=\"tick\" x=\"" + geometry(left - 6) + "\" y=\"" + geometry(top + plotHeight + 4) +
           "\" text-anchor=\"end\">0</text>\n";
    for (size_t i = 0; i < days.size(); ++i) {
        const auto& [day, n] = days[i];
        // The busiest day fills the whole 220. SVG's y grows downwards, so a bar starts at top +
        // plotHeight - h to stand on the axis: with n half of `most`, h is 110 and y is 132.
        const double h = plotHeight * static_cast<double>(n) / static_cast<double>(most);
        const double x = left + slot * static_cast<double>(i) + (slot - barWidth) / 2;
        const std::string label = escape(day);
        out += "<rect class=\"bar\" data-chart=\"players-per-day\" data-label=\"" + label + "\" data-value=\"" +
               std::to_string(n) + "\" x=\"" + geometry(x) + "\" y=\"" + geometry(top + plotHeight - h) +
               "\" width=\"" + geometry(barWidth) + "\" height=\"" + geometry(h) + "\" fill=\"#3b6fb6\"><title>" +
               label + ": " + std::to_string(n) + "</title></rect>\n";
        // Above 31 days the numbers would run into each other; the tooltip still has them.
        if (days.size() <= 31)
            out += "<text class=\"count\" x=\"" + geometry(x + barWidth / 2) + "\" y=\"" +
                   geometry(top + plotHeight - h - 4) + "\" text-anchor=\"middle\">" + std::to_string(n) + "</text>\n";
        // The last day is labelled even when it is off the step, so the end of the range can be
        // read.
        if (i % labelEvery == 0 || i + 1 == days.size())
            out += "<text class=\"tick\" x=\"" + geometry(x + barWidth / 2) + "\" y=\"" +
                   geometry(top + plotHeight + 16) + "\" text-anchor=\"middle\">" + label + "</text>\n";
    }
    return out + "</svg>\n</section>\n";
}

std::string achievements(const Report& report, const StoryInfo& story) {
    std::string out =
        "<section id=\"achievements\">\n<h2>Доля дошедших до достижений</h2>\n"
        "<p class=\"note\">Из сессий, дошедших до развилки (до достижения или до его предыдущего состояния), — "
        "доля получивших достижение, по последней загрузке каждой сессии.</p>\n";
    if (report.achievements.empty()) return out + emptyPanel("сервер не знает ни одного достижения.") + "</section>\n";
    // Points into story.achievements, which outlives this call. If a key occurs twice, emplace
    // keeps the first.
    std::unordered_map<int32_t, const StoryInfo::Achievement*> known;
    for (const auto& a : story.achievements) known.emplace(a.key, &a);
    std::vector<Bar> bars;
    for (const auto& a : report.achievements) {
        // With 3 reached of 8 forked the share is 37.5, the text "37.5% (3 из 8)" and the bar
        // 187.5 long. An achievement whose fork nobody reached shows 0.0%.
        const double share = percent(a.reached, a.forked);
        const std::string shareText = fixed(share, 1);
        const auto it = known.find(a.key);
        Bar b;
        // Set before b.full, which is built from it. Titles stay raw here because horizontalBars
        // does the escaping.
        b.label = it != known.end() && !it->second->title.empty() ? it->second->title
                                                                  : "Достижение " + std::to_string(a.key);
        b.full = b.label + " (" + std::to_string(a.key) + ")";
        if (it != known.end() && !it->second->description.empty()) b.full += ": " + it->second->description;
        b.full += " — " + shareText + "%, " + std::to_string(a.reached) + " из " + std::to_string(a.forked);
        b.valueMark = shareText;
        b.valueText = shareText + "% (" + std::to_string(a.reached) + " из " + std::to_string(a.forked) + ")";
        b.value = share;
        bars.push_back(std::move(b));
    }
    return out + horizontalBars("achievements", bars, 100.0, "#2e8b57") + "</section>\n";
}

std::string endings(const PageFigures& figures, const StoryInfo& story) {
    std::string out = "<section id=\"endings\">\n<h2>Концовки</h2>\n";
    // The order of these checks decides which explanation is shown: no story loaded, then a story
    // without ending states, then no sessions. The last also keeps `walked`, the scale of the
    // chart, above zero.
    if (story.empty())
        return out + "<div class=\"empty\" data-empty=\"true\">Концовки видны, только если сервер запущен с --assets "
                     "(папка истории): без неё он не знает, какие состояния завершают игру.</div>\n</section>\n";
    if (figures.endings.empty())
        return out + emptyPanel("в истории нет состояний, завершающих игру.") + "</section>\n";
    if (figures.walked == 0) return out + emptyPanel("ни одной сессии.") + "</section>\n";
    out += "<p class=\"note\">Сессии, в последнем треке которых есть завершающее игру состояние, и их доля среди всех "
           "сессий.</p>\n";
    std::vector<Bar> bars;
    // `label` is moved into the bar first, so the tooltip has to be built from b.label; the
    // parameter is empty or unspecified by then.
    const auto add = [&](std::string label, std::string mark, int64_t n) {
        const std::string shareText = fixed(percent(n, figures.walked), 1);
        Bar b;
        b.label = std::move(label);
        b.full = b.label + " — " + std::to_string(n) + " (" + shareText + "%)";
        b.valueMark = std::move(mark);
        b.valueText = std::to_string(n) + " · " + shareText + "%";
        b.value = static_cast<double>(n);
        bars.push_back(std::move(b));
    };
    // A session whose track holds two endings is counted under both, so these shares can add up to
    // more than 100%.
    for (const auto& [state, n] : figures.endings) add(stateName(state, story), std::to_string(n), n);
    add("Без концовки (ещё в игре)", std::to_string(figures.withoutEnding), figures.withoutEnding);
    // Scaled by all walked sessions, so the length matches the printed share: 40 of 160 is 25.0%
    // and a bar of 125.
    return out + horizontalBars("endings", bars, static_cast<double>(figures.walked), "#8a4fb0") + "</section>\n";
}

// Draws one table per thread. It relies on the order collectFigures leaves in figures.stops, where
// the entries of a thread stand next to each other; unsorted input would split a thread into
// several tables.
std::string stops(const PageFigures& figures, const StoryInfo& story) {
    std::string out = "<section id=\"stops\">\n<h2>Где останавливаются игроки</h2>\n";
    if (story.empty())
        out += "<p class=\"note warn\">Сервер запущен без --assets: состояния не разделены по нитям и показаны без "
               "описаний. Запустите его с --assets (папка истории), чтобы увидеть нити и описания.</p>\n";
    else
        out += "<p class=\"note\">Для каждой нити — последнее её состояние в последнем треке каждой сессии.</p>\n";
    if (figures.stops.empty()) return out + emptyPanel("ни одного трека.") + "</section>\n";
    std::unordered_map<int64_t, std::string> names;
    for (const auto& t : story.threads) names.emplace(t.id, t.name);
    for (size_t begin = 0; begin < figures.stops.size();) {
        // Finds the run [begin, end) of one thread and its total before any row is written,
        // because each row's share needs the total. Threads 0, 0, 1 give the runs [0, 2) and [2,
        // 3).
        const int64_t thread = figures.stops[begin].thread;
        size_t end = begin;
        int64_t total = 0;
        for (; end < figures.stops.size() && figures.stops[end].thread == thread; ++end)
            total += figures.stops[end].sessions;
        std::string heading;
        // collectFigures files states the story does not know under thread -1. Without a story
        // that is every state, so the heading then speaks of the whole track.
        if (thread < 0)
            heading = story.empty() ? "Последнее состояние трека" : "Состояния, которых нет в истории";
        else {
            const auto it = names.find(thread);
            heading = "Нить " + std::to_string(thread) + (it != names.end() ? ": " + it->second : std::string());
        }
        const std::string chart = "stops-" + std::to_string(thread);
        out += "<h3 data-thread=\"" + std::to_string(thread) + "\">" + escape(heading) + " <span class=\"sub\">" +
               std::to_string(total) + " сесс.</span></h3>\n";
        out += "<table class=\"stops\" data-chart=\"" + chart +
               "\">\n<colgroup><col class=\"c-state\"><col><col class=\"c-n\"><col class=\"c-share\"><col "
               "class=\"c-bar\"></colgroup>\n<thead><tr><th class=\"num\">Состояние</th><th>Описание</th>"
               "<th class=\"num\">Сессий</th>"
               "<th class=\"num\">Доля</th><th></th></tr></thead>\n<tbody>\n";
        for (size_t i = begin; i < end; ++i) {
            const StopCount& s = figures.stops[i];
            const auto it = story.states.find(s.state);
            std::string description, marks;
            if (it != story.states.end()) {
                description = "<span class=\"slug\">" + escape(it->second.description) + "</span>";
                if (!it->second.summary.empty())
                    description += " <span class=\"summary\">" + escape(it->second.summary) + "</span>";
                // A state that ends both the game and its thread gets only the ending badge.
                if (it->second.endGame)
                    marks = " <span class=\"badge end\">концовка</span>";
                else if (it->second.endThread)
                    marks = " <span class=\"badge\">конец нити</span>";
            }
            // The share is of this thread's sessions, not of all sessions: 30 of 120 gives 25.0%
            // and a bar of 60 out of 240. collectFigures makes an entry only by counting a
            // session, so `total` is at least 1.
            const double share = percent(s.sessions, total);
            const double length = 240.0 * static_cast<double>(s.sessions) / static_cast<double>(total);
            const std::string state = std::to_string(s.state);
            out += "<tr><td class=\"num\">" + state + "</td><td>" + description + marks + "</td><td class=\"num\">" +
                   std::to_string(s.sessions) + "</td><td class=\"num\">" + fixed(share, 1) +
                   "%</td><td><svg class=\"mini\" width=\"240\" height=\"14\" viewBox=\"0 0 240 14\" "
                   "xmlns=\"http://www.w3.org/2000/svg\"><rect class=\"bar\" data-chart=\"" + chart +
                   "\" data-label=\"" + state + "\" data-value=\"" + std::to_string(s.sessions) +
                   "\" x=\"0\" y=\"1\" width=\"" + geometry(length) + "\" height=\"12\" fill=\"#c0703a\"><title>" +
                   escape(stateName(s.state, story)) + ": " + std::to_string(s.sessions) +
                   "</title></rect></svg></td></tr>\n";
        }
        out += "</tbody>\n</table>\n";
        // The only step that advances the outer loop. The run holds at least its first entry, so
        // the loop always moves on.
        begin = end;
    }
    return out + "</section>\n";
}

// The first is the page size for distinct error texts, used by both the table and its links; the
// second cuts each text, in characters rather than bytes.
constexpr size_t ShownErrorGroups = 100;
constexpr size_t ShownErrorChars = 2000;

std::string errors(const Report& report, const PageLinks& links) {
    std::string out = "<section id=\"errors\">\n<h2>Сообщения об ошибках</h2>\n";
    if (report.errorGroups.empty()) return out + emptyPanel("ни одного сообщения об ошибке.") + "</section>\n";
    // The note appears only when fewer messages are kept than were received.
    if (report.errorsReceived > report.errors)
        out += "<p class=\"note\" id=\"errors-kept\">Хранятся последние " + std::to_string(report.errors) +
               " из " + std::to_string(report.errorsReceived) + " полученных сообщений.</p>\n";
    out += "<table class=\"errors\">\n<colgroup><col class=\"c-n\"><col></colgroup>\n"
           "<thead><tr><th class=\"num\">Раз</th><th>Текст</th></tr></thead>\n<tbody>\n";
    // Clamped so that an offset past the end gives an empty table rather than a read out of range.
    // With 230 groups and an offset of 500, both `from` and `to` become 230 and the one link left
    // leads back to 130.
    const size_t from = std::min(links.errorsFrom, report.errorGroups.size());
    const size_t to = std::min(report.errorGroups.size(), from + ShownErrorGroups);
    for (size_t i = from; i < to; ++i) {
        const auto& [text, n] = report.errorGroups[i];
        out += "<tr data-count=\"" + std::to_string(n) + "\"><td class=\"num\">" + std::to_string(n) +
               "</td><td><pre class=\"error-text\">" + escape(clip(text, ShownErrorChars)) + "</pre></td></tr>\n";
    }
    out += "</tbody>\n</table>\n";
    if (to < report.errorGroups.size()) {
        // Sums the messages behind the texts after this page; texts on earlier pages are not
        // included.
        int64_t rest = 0;
        for (size_t i = to; i < report.errorGroups.size(); ++i) rest += report.errorGroups[i].second;
        out += "<p class=\"note\">И ещё " + std::to_string(report.errorGroups.size() - to) +
               " разных текстов, всего " + std::to_string(rest) + " сообщений.</p>\n";
    }
    // links.query comes right before "errors=", so it must be empty or end with its own separator,
    // and already be in URL form: escape only covers HTML. The fragment matches the id of this
    // section, so the browser returns to the table.
    const auto link = [&](size_t at, const char* label) {
        out += "<a class=\"page\" href=\"?" + escape(links.query) + "errors=" + std::to_string(at) + "#errors\">" + label +
               "</a>\n";
    };
    // The subtraction is limited by `from` itself because size_t would wrap below zero: from 40
    // the link goes to 0, from 250 to 150.
    if (from > 0) link(from - std::min(from, ShownErrorGroups), "← предыдущие");
    if (to < report.errorGroups.size()) link(to, "следующие →");
    return out + "</section>\n";
}

// The selectors must match the class names written by the functions above. With a fixed table
// layout the col widths decide the columns: c-bar is 256, the 240 of the small chart plus 8 of
// padding on each side.
constexpr const char* Style = R"(
body{font-family:"DejaVu Sans",Arial,sans-serif;margin:0;background:#f4f5f7;color:#1d2330}
main{max-width:1100px;margin:0 auto;padding:20px 24px 40px}
h1{font-size:26px;margin:8px 0 4px}
h2{font-size:19px;margin:0 0 6px}
h3{font-size:15px;margin:18px 0 6px}
.sub{color:#6b7280;font-weight:normal;font-size:13px}
.computed{color:#4b5563;margin:0 0 14px}
.totals{display:flex;gap:14px;margin-bottom:8px}
.total{background:#fff;border:1px solid #dde1e8;border-radius:8px;padding:10px 16px;min-width:150px}
.total .n{display:block;font-size:24px;font-weight:bold}
section{background:#fff;border:1px solid #dde1e8;border-radius:8px;padding:16px 18px;margin-top:18px;overflow-x:auto}
.note{color:#4b5563;font-size:13px;margin:0 0 10px}
.warn{background:#fff6dd;border:1px solid #ecd48a;border-radius:6px;padding:8px 10px;color:#5b4a12}
.empty{border:1px dashed #b8bfcc;border-radius:6px;padding:22px;text-align:center;color:#6b7280;background:#fafbfc}
svg.chart{display:block;max-width:100%;height:auto;font-size:12px}
svg text{fill:#1d2330}
svg .tick{fill:#6b7280;font-size:11px}
svg .count{font-size:11px}
svg .track{fill:#eef0f4}
svg .axis,svg .grid{stroke:#c3c8d2;stroke-width:1}
svg .grid{stroke-dasharray:4 3}
table{border-collapse:collapse;width:100%;font-size:13px;table-layout:fixed}
col.c-state{width:90px}
col.c-n{width:80px}
col.c-share{width:70px}
col.c-bar{width:256px}
th,td{border-bottom:1px solid #e6e8ee;padding:4px 8px;text-align:left;vertical-align:top;overflow-wrap:anywhere}
th{color:#4b5563;font-weight:normal}
.num{text-align:right;white-space:nowrap;font-variant-numeric:tabular-nums}
.slug{font-family:"DejaVu Sans Mono",monospace}
.summary{color:#6b7280}
.badge{display:inline-block;font-size:11px;border-radius:4px;padding:0 5px;background:#e5e7eb;color:#374151}
.badge.end{background:#efe3f6;color:#6b2f8f}
pre.error-text{margin:0;white-space:pre-wrap;word-break:break-all;font-size:12px;
  font-family:"DejaVu Sans Mono",monospace}
)";

}  // namespace

// Merges the store's report with the story, then makes a single pass over the sessions for endings
// and stops. An empty story is allowed: no endings are listed and all states go under thread -1.
PageFigures collectFigures(Store& store, const StoryInfo& story, int64_t now) {
    PageFigures figures;
    figures.report = store.report();
    figures.computedAt = isoUtc(now);

    // The story's achievements that nobody has reached the fork of may not be in the store yet.
    auto& listed = figures.report.achievements;
    // Story achievements absent from the report are added with 0 of 0, so the page lists them at
    // 0.0%. The sort afterwards puts them in their place by key.
    std::set<int32_t> keys;
    for (const auto& a : listed) keys.insert(a.key);
    for (const auto& a : story.achievements)
        if (!keys.contains(a.key)) listed.push_back({a.key, 0, 0});
    std::sort(listed.begin(), listed.end(), [](const auto& a, const auto& b) { return a.key < b.key; });

    // Seeded with each ending of the story at 0, so an ending nobody reached still gets a bar.
    std::map<int32_t, int64_t> endings;
    for (const auto& [id, s] : story.states)
        if (s.endGame) endings.emplace(id, 0);
    std::map<std::pair<int64_t, int32_t>, int64_t> stops;
    // These two belong to one session at a time. They live outside the callback only to be reused,
    // so both must be cleared at its start or one session's states would leak into the next.
    std::map<int64_t, int32_t> last;
    std::set<int32_t> ended;
    store.forEachLatest([&](const SessionState& session) {
        // Counted in the same pass as the endings, so their shares are taken from exactly the
        // sessions that were looked at.
        ++figures.walked;
        last.clear();
        ended.clear();
        for (const int32_t id : session.track) {
            const auto it = story.states.find(id);
            if (it == story.states.end()) {
                // Later states overwrite earlier ones, leaving the last per thread. With 1 and 2
                // in thread 0, 5 in thread 1 and 99 unknown, the track 1, 5, 99, 2 leaves 0: 2, 1:
                // 5 and -1: 99.
                last[-1] = id;
                continue;
            }
            last[it->second.thread] = id;
            // A set, so an ending that occurs twice in a track counts once for the session.
            if (it->second.endGame) ended.insert(id);
        }
        // A session adds one stop for each thread it entered, so the thread totals can add up to
        // more than the number of sessions.
        for (const auto& [thread, state] : last) ++stops[{thread, state}];
        for (const int32_t id : ended) ++endings[id];
        if (ended.empty()) ++figures.withoutEnding;
    });

    for (const auto& [key, n] : stops) figures.stops.push_back({key.first, key.second, n});
    // By thread (the states the story does not know last), most sessions first.
    const auto order = [](int64_t thread) { return thread < 0 ? std::numeric_limits<int64_t>::max() : thread; };
    // stops() needs the thread as the first criterion to form its groups. The state number breaks
    // ties, so equal counts come out in the same order on each load.
    std::sort(figures.stops.begin(), figures.stops.end(), [&](const StopCount& a, const StopCount& b) {
        if (a.thread != b.thread) return order(a.thread) < order(b.thread);
        if (a.sessions != b.sessions) return a.sessions > b.sessions;
        return a.state < b.state;
    });
    figures.endings.assign(endings.begin(), endings.end());
    return figures;
}

// Pass the same story that collectFigures was given: the thread numbers and endings in the figures
// were worked out from it, and another story would put wrong names to them.
std::string renderAdminPage(const PageFigures& figures, const StoryInfo& story, const PageLinks& links) {
    const Report& r = figures.report;
    std::string out = "<!doctype html>\n<html lang=\"ru\">\n<head>\n<meta charset=\"utf-8\">\n"
                      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
                      "<title>Parlevo — статистика игроков</title>\n<style>";
    out += Style;
    out += "</style>\n</head>\n<body>\n<main>\n<h1>Статистика игроков Parlevo</h1>\n";
    out += "<p class=\"computed\">Подсчитано: <time datetime=\"" + escape(figures.computedAt) + "\">" +
           escape(shownTime(figures.computedAt)) + "</time></p>\n";
    out += "<div class=\"totals\">\n";
    // `key` and `label` are written unescaped, so they must be literals.
    const auto total = [&](const char* key, int64_t n, const char* label) {
        out += "<div class=\"total\" data-total=\"" + std::string(key) + "\"><span class=\"n\">" + std::to_string(n) +
               "</span>" + label + "</div>\n";
    };
    total("sessions", r.sessions, "сессий");
    total("uploads", r.uploads, "загрузок статистики");
    total("errors", r.errors, "сообщений об ошибках");
    out += "</div>\n";
    if (story.empty())
        out += "<p class=\"note warn\" id=\"no-assets\">Сервер запущен без --assets: названия достижений, описания "
               "состояний, нити и концовки появятся, если запустить его с --assets и папкой истории.</p>\n";
    out += playersPerDay(r);
    out += achievements(r, story);
    out += endings(figures, story);
    out += stops(figures, story);
    out += errors(r, links);
    out += "</main>\n</body>\n</html>\n";
    return out;
}

}  // namespace parlevo::server
