#pragma once
// An instant on the wall clock, shown as local time.
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace parlevo::platform {

class DateTime {
public:
    static constexpr int64_t TicksPerSecond = 10'000'000;
    static constexpr int64_t TicksPerDay = 86'400 * TicksPerSecond;
    // Ticks from 0001-01-01T00:00:00 UTC to the Unix epoch.
    static constexpr int64_t UnixEpochTicks = 621'355'968'000'000'000;

    // Broken-down local time of an instant.
    struct Local {
        int year = 1, month = 1, day = 1, hour = 0, minute = 0, second = 0;
        int64_t fractionTicks = 0;  // below one second
        int dayOfWeek = 1;          // 0 = Sunday
        int offsetSeconds = 0;      // local offset from UTC in force at that instant
    };

    // The minimal value, written "0001-01-01T00:00:00".
    constexpr DateTime() = default;
    static constexpr DateTime fromTicks(int64_t utcTicks) { return DateTime(utcTicks); }
    static DateTime fromUnixSeconds(int64_t seconds, int64_t extraTicks = 0);
    // Local wall-clock fields; a time in a DST gap or overlap is resolved as mktime does.
    static DateTime fromLocal(int year, int month, int day, int hour = 0, int minute = 0, int second = 0);
    // ISO 8601: date "T" time with up to 7 fraction digits and "Z" or an offset. Without an offset
    // the text is local time. Returns none for anything else.
    static std::optional<DateTime> parse(std::string_view text);

    // Re-reads the time zone of the environment (after TZ changed or when the game resumes).
    static void refreshTimeZone();

    constexpr int64_t ticks() const { return ticks_; }
    constexpr bool isMin() const { return ticks_ == 0; }
    int64_t unixSeconds() const;

    Local local() const;
    // ISO 8601 in local time with offset; the minimal value as "0001-01-01T00:00:00".
    std::string toIso() const;
    // ISO 8601 in UTC marked with "Z".
    std::string toIsoUtc() const;
    // The log form: "dd.MM.yyyy HH:mm:ss".
    std::string toString() const;

    // Real elapsed time: a DST change never shifts the result by an hour.
    DateTime addSeconds(double seconds) const;
    DateTime addTicks(int64_t ticks) const { return DateTime(ticks_ + ticks); }
    // Calendar days: the same local wall-clock time that many days away.
    DateTime addDays(int days) const;
    // Local midnight of this instant's day.
    DateTime midnight() const;
    // This instant minus other, in seconds.
    double secondsSince(DateTime other) const {
        return static_cast<double>(ticks_ - other.ticks_) / static_cast<double>(TicksPerSecond);
    }

    friend constexpr auto operator<=>(DateTime, DateTime) = default;

private:
    constexpr explicit DateTime(int64_t ticks) : ticks_(ticks) {}
    int64_t ticks_ = 0;
};

}  // namespace parlevo::platform
