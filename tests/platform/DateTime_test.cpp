/*
 * Checks how DateTime turns instants into local ISO text and back, and how it does arithmetic
 * around clock changes. Tests whose result depends on local time hold a ScopedTimeZone, so they do
 * not follow the zone of the machine. Parsing returns an empty optional for bad text, while
 * arithmetic that cannot be represented throws. Fractions go down to seven decimal digits and are
 * written without trailing zeros.
 */
#include "platform/DateTime.h"

#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>

#include "support/TestPlatform.h"

using parlevo::platform::DateTime;
using parlevo::testing::ScopedTimeZone;

namespace {

// GoogleTest builds a new fixture object for each test, so the zone is set before the body runs
// and given up after it.
class DateTimeBerlin : public ::testing::Test {
    ScopedTimeZone tz_{"Europe/Berlin"};
};

TEST(DateTimeIso, OffsetsWestOfUtcAndOfHalfAnHourAreWrittenWithTheirSign) {
    struct Case {
        const char* zone;
        const char* utc;
        const char* local;
    };
    // The sign covers hours and minutes together: -02:30 takes midnight UTC back to 21:30 the day
    // before. The Kolkata row stops one step of the last digit short of the new year, where any
    // rounding would change the date. UTC is written as +00:00, not as Z.
    const Case cases[] = {
        {"America/New_York", "2024-01-15T03:04:05.0000001Z", "2024-01-14T22:04:05.0000001-05:00"},
        {"America/St_Johns", "2024-07-01T00:00:00.25Z", "2024-06-30T21:30:00.25-02:30"},
        {"Asia/Kolkata", "2024-12-31T18:29:59.9999999Z", "2024-12-31T23:59:59.9999999+05:30"},
        {"UTC", "1999-02-03T04:05:06Z", "1999-02-03T04:05:06+00:00"},
    };
    for (const auto& c : cases) {
        // Lives for one round of the loop and has to exist before toIso, which writes in the zone
        // in force.
        ScopedTimeZone tz(c.zone);
        const auto t = DateTime::parse(c.utc);
        ASSERT_TRUE(t) << c.utc;
        EXPECT_EQ(t->toIso(), c.local) << c.zone;
        EXPECT_EQ(DateTime::parse(c.local), t) << c.local;
    }
}

TEST_F(DateTimeBerlin, IsoTextCarriesTheOffsetInForceOnEitherSideOfBothChanges) {
    struct Case {
        const char* utc;
        const char* local;
    };
    // On 27 October the hour from 02:00 to 03:00 occurs twice, so the offset alone tells the
    // passes apart: 02:59:59+02:00 is followed one second later by 02:00:00+01:00.
    const Case cases[] = {
        {"2024-03-31T00:59:59Z", "2024-03-31T01:59:59+01:00"},  // last second of winter time
        {"2024-03-31T01:00:00Z", "2024-03-31T03:00:00+02:00"},  // 02:00 local never happens
        {"2024-10-27T00:59:59Z", "2024-10-27T02:59:59+02:00"},  // first pass through 02:00-03:00
        {"2024-10-27T01:00:00Z", "2024-10-27T02:00:00+01:00"},  // second pass
        {"2024-07-01T10:00:00.1234567Z", "2024-07-01T12:00:00.1234567+02:00"},
        {"2024-01-15T08:30:00.5Z", "2024-01-15T09:30:00.5+01:00"},
    };
    for (const auto& c : cases) {
        const auto t = DateTime::parse(c.utc);
        ASSERT_TRUE(t) << c.utc;
        EXPECT_EQ(t->toIso(), c.local) << c.utc;
        EXPECT_EQ(DateTime::parse(c.local), t) << c.local;
        EXPECT_EQ(DateTime::parse(t->toIsoUtc()), t) << c.utc;
    }
}

TEST_F(DateTimeBerlin, AddingSecondsCountsRealTimeAcrossTheChange) {
    const DateTime before = DateTime::fromLocal(2024, 3, 31, 1, 30);
    // 01:30+01:00 is 00:30 UTC; an hour later it is 01:30 UTC, which is 03:30 on the clock as
    // 02:00 to 03:00 is skipped.
    EXPECT_EQ(before.addSeconds(3600).toIso(), "2024-03-31T03:30:00+02:00");
    const DateTime autumn = DateTime::fromLocal(2024, 10, 26, 12, 0);
    // Noon at +02:00 is 10:00 UTC. The same UTC time a day later is 11:00, as that day has 25
    // hours.
    EXPECT_EQ(autumn.addSeconds(86400).toIso(), "2024-10-27T11:00:00+01:00");
    // Calendar days keep the wall-clock time instead.
    EXPECT_EQ(autumn.addDays(1).toIso(), "2024-10-27T12:00:00+01:00");
    // 12 October is still in summer time, so the offset stays the same here.
    EXPECT_EQ(autumn.addDays(-14).toIso(), "2024-10-12T12:00:00+02:00");
}

TEST_F(DateTimeBerlin, MidnightAndFieldsAreLocal) {
    const DateTime t = *DateTime::parse("2024-03-31T22:30:00Z");  // 00:30 on 1 April in Berlin
    const auto l = t.local();
    EXPECT_EQ(l.year, 2024);
    EXPECT_EQ(l.month, 4);
    EXPECT_EQ(l.day, 1);
    EXPECT_EQ(l.dayOfWeek, 1);  // Monday
    EXPECT_EQ(l.offsetSeconds, 7200);
    EXPECT_EQ(t.midnight().toIso(), "2024-04-01T00:00:00+02:00");
    // The offset has to be looked up for midnight itself: noon that day is at +02:00, midnight at
    // +01:00. Taking 12 hours off noon would land at 23:00 on 30 March.
    EXPECT_EQ(DateTime::fromLocal(2024, 3, 31, 12).midnight().toIso(), "2024-03-31T00:00:00+01:00");
}

TEST(DateTime, MinimalValueIsWrittenWithoutOffsetAndReadBack) {
    // Needs no ScopedTimeZone: the minimal value has the same text in any zone.
    EXPECT_EQ(DateTime().toIso(), "0001-01-01T00:00:00");
    const auto parsed = DateTime::parse("0001-01-01T00:00:00");
    ASSERT_TRUE(parsed);
    EXPECT_TRUE(parsed->isMin());
}

TEST(DateTime, RejectsMalformedText) {
    // Each text has one fault: nothing at all, month 13, a space for the T, an offset without a
    // colon, a point without digits, trailing characters, a two-digit year.
    for (const char* bad : {"", "2024-13-01T00:00:00Z", "2024-01-01 00:00:00", "2024-01-01T00:00:00+0100",
                            "2024-01-01T00:00:00.Z", "2024-01-01T00:00:00Zjunk", "24-01-01T00:00:00"})
        EXPECT_FALSE(DateTime::parse(bad)) << bad;
}

TEST(DateTime, RejectsDaysTheCalendarDoesNotHave) {
    // 2026 is no leap year, and neither is 2100, which is divisible by 100 but not by 400; 2000 is
    // divisible by 400 and so appears in the list of good dates. Year 0 lies before the first
    // valid year.
    for (const char* bad : {"2026-02-31T12:00:00+01:00", "2026-02-29T12:00:00Z", "2100-02-29T00:00:00", "2024-04-31T00:00:00Z",
                            "2024-06-31T00:00:00", "2024-09-31T00:00:00Z", "2024-11-31T00:00:00Z", "0000-12-31T00:00:00Z",
                            "0000-01-01T00:00:00"})
        EXPECT_FALSE(DateTime::parse(bad)) << bad;
    for (const char* good : {"2024-02-29T12:00:00Z", "2000-02-29T00:00:00Z", "2026-01-31T00:00:00Z", "9999-12-31T23:59:59Z",
                             "0001-01-01T00:00:01Z"})
        EXPECT_TRUE(DateTime::parse(good)) << good;
}

TEST(DateTime, SpansThatAreNotFiniteOrLeaveTheTickRangeAreRefused) {
    const DateTime t = *DateTime::parse("2024-03-15T12:00:00Z");
    // NaN compares false with every bound, so a range check alone would not catch it.
    EXPECT_THROW((void)t.addSeconds(std::numeric_limits<double>::quiet_NaN()), std::invalid_argument);
    EXPECT_THROW((void)t.addSeconds(std::numeric_limits<double>::infinity()), std::invalid_argument);
    EXPECT_THROW((void)t.addSeconds(1e39), std::out_of_range);
    // In steps of the seventh decimal this is 1e20, beyond the 9.2e18 of a signed 64-bit integer.
    // Converting such a double to an integer is undefined in C++, so the range must be checked
    // first.
    EXPECT_THROW((void)t.addSeconds(-1e13), std::out_of_range);
    EXPECT_EQ(t.addSeconds(-86400).toIsoUtc(), "2024-03-14T12:00:00Z");
}

TEST(DateTime, TextWithAnotherOffsetIsTheSameInstant) {
    ScopedTimeZone tz("Europe/Moscow");
    const auto a = DateTime::parse("2019-08-23T14:05:09.1234567+03:00");
    const auto b = DateTime::parse("2019-08-23T11:05:09.1234567Z");
    EXPECT_EQ(a, b);
    // The offset written comes from the zone in force, not from the text that was parsed.
    EXPECT_EQ(a->toIso(), "2019-08-23T14:05:09.1234567+03:00");
}

}  // namespace
