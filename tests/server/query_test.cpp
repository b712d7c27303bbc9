/*
 * Checks how the server turns a raw query string into an upload or an error report, or into a
 * refusal with a status and a reason. Most tests follow the path of a request: parseQuery splits
 * and decodes the text, then readUpload or readErrorReport checks the values and builds the
 * record. Each step returns a variant, so a test first asks which side it holds and then reads it.
 * Malformed values are expected to give 400 and a digest that does not fit 403. The achievement
 * string and the comparison of secrets are also tested on their own.
 */
#include <gtest/gtest.h>

#include <map>

#include "Query.h"
#include "ServerTestSupport.h"
#include "platform/Crypto.h"

namespace {

using namespace parlevo::server;
using parlevo::servertest::Digest;
using parlevo::servertest::Session1;
using parlevo::servertest::uploadQuery;

// For queries that are meant to parse. On a refusal it first records the query and the reason,
// then std::get throws and ends the test, so no caller goes on with missing parameters.
Params paramsOf(std::string_view raw) {
    auto p = parseQuery(raw);
    if (auto* r = std::get_if<Refusal>(&p)) ADD_FAILURE() << raw << ": " << r->reason;
    return std::get<Params>(p);
}

TEST(Query, ReadsTheUploadOfTheGameAsItWasSent) {
    // Copied from a run of the game with the digest text "SETME".
    const std::string sent =
        "session=81287E7B9E4F6FF8330B9DADD11C6C9E&achiv=37%3A0%3A0_101%3A0%3A0&hash=617bcebf04818a4aad951dbf6264e78f"
        "&start=15.03.2024_11%3A00%3A00&track=1%3B2%3B200%3B201%3B202&minimizations=&maximizations="
        "&end=15.03.2024%2011%3A00%3A00&p=0&r=0";
    const auto read = readUpload(paramsOf(sent), "SETME", 1234);
    // The message after the ASSERT is evaluated only when the check fails, and then the variant
    // does hold a Refusal, so reading it there cannot throw.
    ASSERT_TRUE(std::holds_alternative<Upload>(read)) << std::get<Refusal>(read).reason;
    const Upload& u = std::get<Upload>(read);
    EXPECT_EQ(u.session, "81287E7B9E4F6FF8330B9DADD11C6C9E");
    EXPECT_EQ(u.achiv, "37:0:0_101:0:0");
    EXPECT_EQ(u.flags, (std::vector<AchievementFlags>{{37, false, false}, {101, false, false}}));
    EXPECT_EQ(u.track, (std::vector<int32_t>{1, 2, 200, 201, 202}));
    // The times are kept as text and not brought to one form: the start keeps its underscore,
    // while the end keeps the space that %20 stood for.
    EXPECT_EQ(u.start, "15.03.2024_11:00:00");
    EXPECT_EQ(u.end, "15.03.2024 11:00:00");
    EXPECT_EQ(u.minimizations, "");
    EXPECT_EQ(u.platform, 0);
    EXPECT_EQ(u.restart, 0);
    EXPECT_EQ(u.receivedAt, 1234);
    // The raw form, without escapes, reads the same.
    const std::string raw =
        "session=81287E7B9E4F6FF8330B9DADD11C6C9E&achiv=37:0:0_101:0:0&hash=617bcebf04818a4aad951dbf6264e78f"
        "&start=15.03.2024_11:00:00&track=1;2;200;201;202&minimizations=&maximizations=&end=15.03.2024_11:00:00&p=0&r=0";
    const auto rawRead = readUpload(paramsOf(raw), "SETME", 1234);
    ASSERT_TRUE(std::holds_alternative<Upload>(rawRead)) << std::get<Refusal>(rawRead).reason;
    EXPECT_EQ(std::get<Upload>(rawRead).track, u.track);
}

TEST(Query, DecodesEscapesAndKeepsPlusSigns) {
    // One query for several rules: a plus sign stays a plus and does not become a space, hex
    // digits work in either case, a name without an equals sign gets an empty value, and the empty
    // piece between two ampersands is dropped.
    const Params p = paramsOf("a=x%20y+z&b%5Fc=%D0%9F%d0%bf&empty=&bare&&last=1");
    const Params expected = {{"a", "x y+z"}, {"b_c", "Пп"}, {"empty", ""}, {"bare", ""}, {"last", "1"}};
    EXPECT_EQ(p, expected);
    EXPECT_EQ(paramsOf(""), Params{});
    // Only the first "=" splits.
    EXPECT_EQ(paramsOf("t=a=b"), (Params{{"t", "a=b"}}));
}

TEST(Query, RefusesABadQueryNamingTheParameter) {
    struct Case {
        const char* query;
        const char* named;
    };
    // The expected names are in quotes because the reason quotes the parameter. When the name
    // itself has the broken escape it is quoted as it was sent, since it cannot be decoded.
    const Case cases[] = {
        {"a=1&text=%4", "\"text\""},  {"text=%G0", "\"text\""},     {"text=%", "\"text\""},
        {"na%Zme=1", "\"na%Zme\""},   {"p=1&p=2", "\"p\" given twice"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query);
        const auto p = parseQuery(c.query);
        ASSERT_TRUE(std::holds_alternative<Refusal>(p));
        EXPECT_EQ(std::get<Refusal>(p).status, 400);
        EXPECT_NE(std::get<Refusal>(p).reason.find(c.named), std::string::npos) << std::get<Refusal>(p).reason;
    }
}

TEST(Query, ReadsAchievementStrings) {
    // An empty string is a valid list with nothing in it, which is not the same as the nullopt
    // given for a malformed one.
    EXPECT_EQ(parseAchievementString(""), std::vector<AchievementFlags>{});
    EXPECT_EQ(parseAchievementString("3:0:1_7:1:0_12:0:0"),
              (std::vector<AchievementFlags>{{3, false, true}, {7, true, false}, {12, false, false}}));
    EXPECT_EQ(parseAchievementString("-5:1:1_2147483647:0:1"),
              (std::vector<AchievementFlags>{{-5, true, true}, {2147483647, false, true}}));
    // Too few or too many fields, a flag other than a single 0 or 1, a separator with nothing
    // beside it, an id one above the largest int32, a plus sign or a space before the number, and
    // an id given twice. One bad entry refuses the whole string, even if the others are fine.
    for (const char* bad : {"3", "3:0", "3:0:1:1", "3:2:0", "3:0:01", "a:0:0", "3:0:0_", "_3:0:0", "3:0:0__4:0:0",
                            "2147483648:0:0", ":0:0", "+3:0:0", " 3:0:0", "3:0:0_3:1:1"}) {
        EXPECT_EQ(parseAchievementString(bad), std::nullopt) << bad;
    }
}

// Every refusal of an upload: the status and the parameter the reason names.
TEST(Query, RefusesABadUploadNamingTheParameter) {
    struct Case {
        const char* what;
        // Holds only what differs from a valid upload, so each case breaks one thing and the
        // refusal can be put down to it.
        std::map<std::string, std::string> change;  // decoded values; "\x01" drops the parameter
        int status;
        const char* named;
    };
    const std::string drop = "\x01";
    // The text cases use bytes that a loose decoder might let through: C0 AF is a two-byte form of
    // a one-byte character, ED A0 80 encodes a surrogate. The value with a NUL is given its length
    // of 11, because it would otherwise end after five characters.
    const Case cases[] = {
        {"no session", {{"session", drop}}, 400, "session"},
        {"no achiv", {{"achiv", drop}}, 400, "achiv"},
        {"no hash", {{"hash", drop}}, 400, "hash"},
        {"no start", {{"start", drop}}, 400, "start"},
        {"no track", {{"track", drop}}, 400, "track"},
        {"no minimizations", {{"minimizations", drop}}, 400, "minimizations"},
        {"no maximizations", {{"maximizations", drop}}, 400, "maximizations"},
        {"no end", {{"end", drop}}, 400, "end"},
        {"no p", {{"p", drop}}, 400, "\"p\""},
        {"no r", {{"r", drop}}, 400, "\"r\""},
        {"lower-case session", {{"session", "0123456789abcdef0123456789ABCDEF"}}, 400, "session"},
        {"short session", {{"session", "0123456789ABCDEF0123456789ABCDE"}}, 400, "session"},
        {"bad achievement string", {{"achiv", "3:0:2"}}, 400, "achiv"},
        {"wrong digest", {{"hash", "00000000000000000000000000000000"}}, 403, "hash"},
        {"empty digest", {{"hash", ""}}, 403, "hash"},
        {"track with an empty item", {{"track", "1;;2"}}, 400, "track"},
        {"track with a word", {{"track", "1;x"}}, 400, "track"},
        {"track ending in ;", {{"track", "1;"}}, 400, "track"},
        {"track out of range", {{"track", "1;99999999999"}}, 400, "track"},
        {"platform 3", {{"p", "3"}}, 400, "\"p\""},
        {"platform empty", {{"p", ""}}, 400, "\"p\""},
        {"restart 2", {{"r", "2"}}, 400, "\"r\""},
        {"start not UTF-8", {{"start", "15.03.2024\xFF"}}, 400, "start"},
        {"end with a NUL", {{"end", std::string("15.03\0.2024", 11)}}, 400, "end"},
        {"overlong UTF-8 in minimizations", {{"minimizations", "\xC0\xAF"}}, 400, "minimizations"},
        {"surrogate in maximizations", {{"maximizations", "\xED\xA0\x80"}}, 400, "maximizations"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts from a complete upload that would be accepted and applies the changes of the
        // case. The values are already decoded and go to readUpload without parseQuery, so bytes
        // that are not UTF-8 need no escaping here.
        std::map<std::string, std::string> values = parlevo::servertest::uploadValues(Session1, "3:0:1_7:1:0", Digest);
        for (const auto& [k, v] : c.change) {
            if (v == drop)
                values.erase(k);
            else
                values[k] = v;
        }
        // The hash follows a changed session or achievement string unless the case is about it.
        if (!c.change.contains("hash") && values.contains("hash") && values.contains("session") && values.contains("achiv"))
            values["hash"] = parlevo::servertest::digestOf(values["session"], values["achiv"], Digest);
        Params params(values.begin(), values.end());
        const auto read = readUpload(params, Digest, 0);
        ASSERT_TRUE(std::holds_alternative<Refusal>(read));
        EXPECT_EQ(std::get<Refusal>(read).status, c.status);
        EXPECT_NE(std::get<Refusal>(read).reason.find(c.named), std::string::npos) << std::get<Refusal>(read).reason;
    }
}

TEST(Query, TheDigestCoversSessionAndAchievementsAndTheSharedText) {
    const auto accepted = [](const std::string& query, const char* digest) {
        return std::holds_alternative<Upload>(readUpload(paramsOf(query), digest, 0));
    };
    const std::string q = uploadQuery(Session1, "3:0:1", Digest);
    EXPECT_TRUE(accepted(q, Digest));
    EXPECT_FALSE(accepted(q, "OTHER"));
    // The flags changed on the way: the digest no longer fits.
    std::string forged = q;
    // The search text is the escaped form of 3:0:1, nine characters long, and its replacement has
    // the same length. Only the first flag changes and the hash stays as it was, so the refusal
    // must come from the digest.
    forged.replace(forged.find("3%3A0%3A1"), 9, "3%3A1%3A1");
    const auto read = readUpload(paramsOf(forged), Digest, 0);
    ASSERT_TRUE(std::holds_alternative<Refusal>(read));
    EXPECT_EQ(std::get<Refusal>(read).status, 403);
    // Upper-case hex is not what the game sends.
    std::string upper = q;
    // Skips the five characters of the parameter name and the equals sign, to the start of the 32
    // hex digits. Only the letters among them change.
    const size_t at = upper.find("hash=") + 5;
    for (size_t i = at; i < at + 32; ++i) upper[i] = static_cast<char>(std::toupper(upper[i]));
    EXPECT_FALSE(accepted(upper, Digest));
}

TEST(Query, ReadsErrorReports) {
    const std::string text = "StackTrace:  Не найден поток 7";
    const auto good = readErrorReport(
        paramsOf("session=" + std::string(Session1) + "&text=" +
                 parlevo::servertest::encode(text)),
        99);
    ASSERT_TRUE(std::holds_alternative<ErrorReport>(good));
    // The text comes back exactly, with its double space and its Cyrillic letters, so nothing is
    // trimmed or folded on the way.
    EXPECT_EQ(std::get<ErrorReport>(good).text, text);
    EXPECT_EQ(std::get<ErrorReport>(good).receivedAt, 99);

    struct Case {
        std::string query;
        const char* named;
    };
    // A missing and a malformed value of each parameter. The last case has correct escapes, so
    // parseQuery accepts it and the refusal comes from the UTF-8 check in readErrorReport.
    const Case cases[] = {
        {"text=x", "session"},
        {"session=" + std::string(Session1), "text"},
        {"session=abc&text=x", "session"},
        {"session=" + std::string(Session1) + "&text=%FF%FE", "text"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query);
        const auto read = readErrorReport(paramsOf(c.query), 0);
        ASSERT_TRUE(std::holds_alternative<Refusal>(read));
        EXPECT_EQ(std::get<Refusal>(read).status, 400);
        EXPECT_NE(std::get<Refusal>(read).reason.find(c.named), std::string::npos);
    }
}

TEST(Query, ComparesSecretsWhole) {
    EXPECT_TRUE(constantTimeEqual("abc", "abc"));
    EXPECT_FALSE(constantTimeEqual("abd", "abc"));
    // A prefix in either direction must not count as equal, nor may an empty string match a secret
    // that is not empty.
    EXPECT_FALSE(constantTimeEqual("ab", "abc"));
    EXPECT_FALSE(constantTimeEqual("abcd", "abc"));
    EXPECT_FALSE(constantTimeEqual("", "abc"));
    // The view is given a length of 3 so that the NUL is part of it. Lengths are compared as
    // given, and a trailing zero byte makes the two texts different.
    EXPECT_FALSE(constantTimeEqual(std::string_view("ab\0", 3), "ab"));
}

}  // namespace
