/*
 * Converts between a count of 100-nanosecond ticks, calendar fields and text. Local fields go
 * through the C library in both directions: local() splits an instant for toIso, toString, addDays
 * and midnight, and fromLocal joins fields back into one. Both depend on the process-wide time
 * zone that refreshTimeZone reloads. Text with "Z" or an offset skips the time zone and is
 * computed by plain calendar arithmetic in parse. Tick value 0 is the minimal value, which
 * local(), toIso and parse treat apart so that no zone offset shifts it.
 */
#include "platform/DateTime.h"

#include <cmath>
#include <cstdio>
#include <ctime>
#include <stdexcept>

namespace parlevo::platform {
namespace {

// Rounds towards negative infinity, where C++ division rounds towards zero. One tick before the
// epoch is thus second -1 with 9,999,999 ticks left over, not second 0 with a negative fraction.
int64_t floorDiv(int64_t a, int64_t b) {
    int64_t q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

// Reads exactly `count` digits, with no sign or blank accepted. `out` is written only on success,
// and the length test comes first so that no index passes the end.
bool digits(std::string_view s, size_t pos, size_t count, int& out) {
    if (pos + count > s.size()) return false;
    int v = 0;
    for (size_t i = pos; i < pos + count; ++i) {
        if (s[i] < '0' || s[i] > '9') return false;
        v = v * 10 + (s[i] - '0');
    }
    out = v;
    return true;
}

// Days from 0001-01-01 to the given proleptic Gregorian date.
int64_t daysFromCivil(int64_t y, int m, int d) {
    // The year is counted from March, which puts the leap day last; January and February belong to
    // the year before.
    y -= m <= 2;
    const int64_t era = floorDiv(y, 400);
    const int64_t yoe = y - era * 400;
    // With March as month 0, (153 * month + 2) / 5 is the number of days before that month: 0 for
    // March, 31 for April, 61 for May.
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468 + 719162;  // 719162 days from 0001-01-01 to 1970-01-01
}

// `m` must be 1 to 12, as it indexes the table; parse tests the month before it calls this.
int daysInMonth(int y, int m) {
    static constexpr int Days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    return m == 2 && leap ? 29 : Days[m - 1];
}

// Expects less than one second of ticks: 5,000,000 gives ".5" and 1 gives ".0000001". Zero returns
// early, since stripping its zeros would leave a lone ".".
std::string fraction(int64_t ticks) {
    if (ticks == 0) return {};
    char buf[16];
    std::snprintf(buf, sizeof buf, ".%07lld", static_cast<long long>(ticks));
    std::string s(buf);
    while (s.back() == '0') s.pop_back();
    return s;
}

}  // namespace

DateTime DateTime::fromUnixSeconds(int64_t seconds, int64_t extraTicks) {
    return DateTime(UnixEpochTicks + seconds * TicksPerSecond + extraTicks);
}

// Fields outside their usual range are allowed, because mktime carries them over into the next
// unit; addDays relies on this.
DateTime DateTime::fromLocal(int year, int month, int day, int hour, int minute, int second) {
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    // A negative value makes mktime work out itself whether summer time is in force.
    tm.tm_isdst = -1;
    const std::time_t t = std::mktime(&tm);
    return fromUnixSeconds(static_cast<int64_t>(t));
}

// localtime_r is not required to look at TZ again by itself, so a changed zone needs this call.
void DateTime::refreshTimeZone() { tzset(); }

int64_t DateTime::unixSeconds() const { return floorDiv(ticks_ - UnixEpochTicks, TicksPerSecond); }

DateTime::Local DateTime::local() const {
    Local l;
    // The defaults of Local are the minimal value's fields, with offset 0 and no zone conversion.
    if (isMin()) return l;
    const int64_t secs = unixSeconds();
    const std::time_t t = static_cast<std::time_t>(secs);
    std::tm tm{};
    localtime_r(&t, &tm);
    l.year = tm.tm_year + 1900;
    l.month = tm.tm_mon + 1;
    l.day = tm.tm_mday;
    l.hour = tm.tm_hour;
    l.minute = tm.tm_min;
    l.second = tm.tm_sec;
    l.dayOfWeek = tm.tm_wday;
    l.offsetSeconds = static_cast<int>(tm.tm_gmtoff);
    // unixSeconds() rounds down, so this is 0 to 9,999,999 for instants before 1970 too.
    l.fractionTicks = ticks_ - UnixEpochTicks - secs * TicksPerSecond;
    return l;
}

namespace {

// `count` decimal digits of `v`, with leading zeros.
char* putDigits(char* p, int v, int count) {
    // Fills from the right. Digits beyond `count` would be dropped and a negative value would give
    // wrong characters, so toIso checks its ranges first.
    for (int i = count - 1; i >= 0; --i) {
        p[i] = static_cast<char>('0' + v % 10);
        v /= 10;
    }
    return p + count;
}

}  // namespace

std::string DateTime::toIso() const {
    if (isMin()) return "0001-01-01T00:00:00";
    const Local l = local();
    const int off = l.offsetSeconds;
    // The sign is written separately, so hours and minutes come from the absolute value: -19,800
    // seconds gives "-05:30".
    const int absOff = off < 0 ? -off : off;
    // Written digit by digit: a progress file holds a time for every message.
    if (l.year >= 0 && l.year <= 9999 && l.month >= 0 && l.month <= 99 && l.day >= 0 && l.day <= 99 && l.hour >= 0 &&
        l.hour <= 99 && l.minute >= 0 && l.minute <= 99 && l.second >= 0 && l.second <= 99 && absOff / 3600 <= 99 &&
        l.fractionTicks >= 0 && l.fractionTicks < TicksPerSecond) {
        // The longest form takes 33 characters: 19 for date and time, 8 for the fraction, 6 for
        // the offset.
        char out[40];
        char* p = putDigits(out, l.year, 4);
        *p++ = '-';
        p = putDigits(p, l.month, 2);
        *p++ = '-';
        p = putDigits(p, l.day, 2);
        *p++ = 'T';
        p = putDigits(p, l.hour, 2);
        *p++ = ':';
        p = putDigits(p, l.minute, 2);
        *p++ = ':';
        p = putDigits(p, l.second, 2);
        if (l.fractionTicks != 0) {
            *p++ = '.';
            p = putDigits(p, static_cast<int>(l.fractionTicks), 7);
            while (p[-1] == '0') --p;
        }
        *p++ = off < 0 ? '-' : '+';
        p = putDigits(p, absOff / 3600, 2);
        *p++ = ':';
        p = putDigits(p, (absOff / 60) % 60, 2);
        return std::string(out, static_cast<size_t>(p - out));
    }
    // Values that do not fit the fixed widths, such as a year above 9999, come here; snprintf
    // widens a field where needed.
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d", l.year, l.month, l.day, l.hour, l.minute,
                  l.second);
    char zone[16];
    std::snprintf(zone, sizeof zone, "%c%02d:%02d", off < 0 ? '-' : '+', absOff / 3600, (absOff / 60) % 60);
    return std::string(buf) + fraction(l.fractionTicks) + zone;
}

// The minimal value has no special form here and also ends in "Z".
std::string DateTime::toIsoUtc() const {
    const int64_t secs = unixSeconds();
    const std::time_t t = static_cast<std::time_t>(secs);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                  tm.tm_hour, tm.tm_min, tm.tm_sec);
    return std::string(buf) + fraction(ticks_ - UnixEpochTicks - secs * TicksPerSecond) + "Z";
}

std::string DateTime::toString() const {
    const Local l = local();
    char buf[64];
    std::snprintf(buf, sizeof buf, "%02d.%02d.%04d %02d:%02d:%02d", l.day, l.month, l.year, l.hour, l.minute,
                  l.second);
    return buf;
}

DateTime DateTime::addSeconds(double seconds) const {
    if (!std::isfinite(seconds)) throw std::invalid_argument("a time span of " + std::to_string(seconds) + " seconds");
    // Rounds to the nearest tick, so 0.1 becomes exactly 1,000,000. The range test below must
    // precede the cast, as converting a double that does not fit int64_t is undefined.
    const double delta = std::round(seconds * static_cast<double>(TicksPerSecond));
    int64_t sum = 0;
    // 2^63 itself is out of range.
    if (!(delta >= -9.2233720368547758e18 && delta < 9.2233720368547758e18) ||
        __builtin_add_overflow(ticks_, static_cast<int64_t>(delta), &sum))
        throw std::out_of_range("a time span of " + std::to_string(seconds) + " seconds leaves the calendar");
    return DateTime(sum);
}

DateTime DateTime::addDays(int days) const {
    const Local l = local();
    // The day may run past the month: 31 January plus 1 is passed as day 32 and comes back as 1
    // February. fromLocal takes whole seconds, so the fraction is added afterwards.
    const DateTime moved = fromLocal(l.year, l.month, l.day + days, l.hour, l.minute, l.second);
    return moved.addTicks(l.fractionTicks);
}

DateTime DateTime::midnight() const {
    const Local l = local();
    return fromLocal(l.year, l.month, l.day);
}

std::optional<DateTime> DateTime::parse(std::string_view s) {
    int y, mo, d, h, mi, sec;
    // The length test stands before the first separator is indexed; the 19 characters cover
    // everything up to the seconds.
    if (!digits(s, 0, 4, y) || s.size() < 19 || s[4] != '-' || !digits(s, 5, 2, mo) || s[7] != '-' ||
        !digits(s, 8, 2, d) || (s[10] != 'T' && s[10] != 't') || !digits(s, 11, 2, h) || s[13] != ':' ||
        !digits(s, 14, 2, mi) || s[16] != ':' || !digits(s, 17, 2, sec))
        return std::nullopt;
    // Second 60 is let through for leap seconds and counts as the first second of the next minute.
    if (y < 1 || mo < 1 || mo > 12 || d < 1 || d > daysInMonth(y, mo) || h > 23 || mi > 59 || sec > 60)
        return std::nullopt;
    size_t pos = 19;
    int64_t frac = 0;
    if (pos < s.size() && s[pos] == '.') {
        ++pos;
        int64_t scale = TicksPerSecond;
        size_t n = 0;
        while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') {
            // Each digit is worth a tenth of the one before: ".25" gives 2,000,000 + 500,000
            // ticks. Digits after the seventh are skipped, not rounded.
            if (n < 7) {
                scale /= 10;
                frac += (s[pos] - '0') * scale;
            }
            ++pos;
            ++n;
        }
        if (n == 0) return std::nullopt;
    }
    if (pos == s.size()) {
        // This is the text toIso writes for the minimal value, so it must return as tick 0 and not
        // pass through the local zone.
        if (y == 1 && mo == 1 && d == 1 && h == 0 && mi == 0 && sec == 0 && frac == 0) return DateTime();
        return fromLocal(y, mo, d, h, mi, sec).addTicks(frac);
    }
    int offset = 0;
    if (s[pos] == 'Z' || s[pos] == 'z') {
        ++pos;
    } else if (s[pos] == '+' || s[pos] == '-') {
        int oh, om;
        if (!digits(s, pos + 1, 2, oh) || pos + 3 >= s.size() || s[pos + 3] != ':' || !digits(s, pos + 4, 2, om) ||
            oh > 23 || om > 59)
            return std::nullopt;
        offset = (oh * 3600 + om * 60) * (s[pos] == '-' ? -1 : 1);
        pos += 6;
    } else {
        return std::nullopt;
    }
    if (pos != s.size()) return std::nullopt;
    const int64_t days = daysFromCivil(y, mo, d);
    // Local time minus offset is UTC: 1970-01-01T02:00:00+02:00 gives 719,162 days + 7,200 - 7,200
    // seconds, which is UnixEpochTicks.
    const int64_t secs = days * 86'400 + h * 3600 + mi * 60 + sec - offset;
    return DateTime(secs * TicksPerSecond + frac);
}

}  // namespace parlevo::platform
