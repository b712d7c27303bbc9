/*
 * Covers the mapping between structs and JSON text, and the parser and writers beneath it. A
 * struct lists its members once in a fields() template, which serves reading and writing alike.
 * Reading is lenient about letter case, unknown members and missing ones, but strict about types,
 * ranges, UTF-8 and nesting depth. Its errors name the source and the member or position at fault.
 * Writing refuses numbers that JSON cannot hold and replaces bytes that are not UTF-8.
 */
#include "platform/Json.h"

#include <gtest/gtest.h>

#include <limits>
#include <map>
#include <optional>

#include "platform/Text.h"

namespace json = parlevo::platform::json;

namespace {

// The initial values matter: a member absent from the text keeps them. The order of calls in
// fields() is the order of the output.
struct Inner {
    int32_t id = 7;
    std::string name = "default";
    template <class V>
    void fields(V& v) {
        v("id", id);
        v("name", name);
    }
};

struct Record {
    float speed = 0.5f;
    std::optional<uint32_t> next;
    std::map<int32_t, std::string> byId;
    std::vector<Inner> items;
    bool flag = false;
    bool shownOnly = true;
    int32_t twice = -1;
    template <class V>
    void fields(V& v) {
        v("speed", speed);
        v("next", next);
        v("byId", byId);
        v("items", items);
        v("flag", flag);
        v.out("ShownOnly", shownOnly);
        // One field under two spellings. Writing gives both; in reading, letter case is ignored,
        // so either spelling sets the field and the later one in the text wins.
        v("twice", twice);
        v("Twice", twice);
    }
};

TEST(Json, RoundTripKeepsMemberOrderShortestFloatsAndIndentation) {
    Record r;
    r.speed = 0.85f;
    r.next = 12;
    // Keys are sorted as numbers, so 3 comes before 12; sorted as text, "12" would come first.
    r.byId = {{12, "b"}, {3, "a"}};
    r.items = {{1, "один"}};
    const std::string text = json::toText(r);
    // The text opens with a byte-order mark, has no newline at the end, and keeps Cyrillic letters
    // unescaped. 0.85 must not appear as the longer digits of its nearest double.
    EXPECT_EQ(text,
              "\xEF\xBB\xBF{\n  \"speed\": 0.85,\n  \"next\": 12,\n  \"byId\": {\n    \"3\": \"a\",\n    \"12\": \"b\"\n  },\n"
              "  \"items\": [\n    {\n      \"id\": 1,\n      \"name\": \"один\"\n    }\n  ],\n  \"flag\": false,\n"
              "  \"ShownOnly\": true,\n  \"twice\": -1,\n  \"Twice\": -1\n}");
    Record back;
    json::fromText(text, back, "record.json");
    EXPECT_EQ(json::toText(back), text);
}

TEST(Json, ReadingMatchesCaseInsensitivelyKeepsDefaultsAndLetsTheLaterMemberWin) {
    Record r;
    // "Twice" comes first and "twice" second, so 6 stays; the second text below reverses them and
    // gives 5. The order in the text decides, not the order in fields().
    json::fromText(R"({"SPEED": 2, "unknown": [1, 2], "items": [{"NAME": "x"}], "Twice": 5, "twice": 6, "next": null})",
                   r, "r.json");
    EXPECT_FLOAT_EQ(r.speed, 2.0f);
    ASSERT_EQ(r.items.size(), 1u);
    EXPECT_EQ(r.items[0].id, 7);  // absent: keeps the default
    EXPECT_EQ(r.items[0].name, "x");
    EXPECT_EQ(r.twice, 6);
    EXPECT_FALSE(r.next);
    json::fromText(R"({"twice": 6, "Twice": 5})", r, "r.json");
    EXPECT_EQ(r.twice, 5);
}

TEST(Json, ErrorsNameTheSourceAndTheMemberAtFault) {
    struct Case {
        const char* text;
        const char* expected;
    };
    const Case cases[] = {
        {R"({"items": [{"id": 1}, {"id": "two"}]})", "r.json: member items[1].id expected a whole number in range"},
        {R"({"byId": {"x": "a"}})", "r.json: member byId.x key \"x\" is not a whole number in range"},
        {R"({"next": -4})", "r.json: member next expected a non-negative whole number in range"},
        {"{\n  \"speed\": 1,\n  \"flag\": tru\n}", "r.json: invalid JSON at line 3, column 14"},
        {R"([1])", "r.json: the document expected an object"},
        {R"({"a": 1} x)", "r.json: invalid JSON at line 1, column 10"},
        {R"({"speed": 1e39})", "r.json: member speed expected a number in the range of a 32-bit float"},
        {R"({"speed": -3.5e38})", "r.json: member speed expected a number in the range of a 32-bit float"},
        {"{\"items\": [{\"name\": \"a\xFF\"}]}", "r.json: member items[0].name is not valid UTF-8"},
        {"{\"items\": [{\"name\": \"\xD0\"}]}", "r.json: member items[0].name is not valid UTF-8"},
        {"{\"items\": [{\"name\": \"\xED\xA0\x80\"}]}", "r.json: member items[0].name is not valid UTF-8"},
    };
    for (const auto& c : cases) {
        Record r;
        try {
            json::fromText(c.text, r, "r.json");
            ADD_FAILURE() << "no error for " << c.text;
        } catch (const json::Error& e) {
            // Looks for a part only, so a message may carry more detail than the case lists.
            EXPECT_NE(std::string(e.what()).find(c.expected), std::string::npos) << e.what() << "\n for " << c.text;
        }
    }
}

TEST(Json, ByteOrderMarkIsOptionalOnReading) {
    Inner i;
    json::fromText("\xEF\xBB\xBF{\"id\": 3}", i, "i.json");
    EXPECT_EQ(i.id, 3);
    // The false argument leaves out the byte-order mark, so the brace comes first.
    EXPECT_EQ(json::toText(i, false).substr(0, 1), "{");
}

// Parsed in place or not, a text gives the same values and, when broken, the same message at the
// same place, counted in the text as it was before the parse wrote into its copy.
TEST(Json, ADocumentParsedInPlaceReadsAndFailsAsTheOther) {
    const std::string bom = "\xEF\xBB\xBF";
    const std::string texts[] = {
        "{\"a\": \"x\\ny\\u0416\", \"b\": [1, 2.5, true, null], \"c\": {\"d\": \"\"}}",
        bom + "{\"a\": 1}",
        "{\"a\": \"\\n\\n\\n\\t\\\"\",\n \"b\": \"\\q\"}",       // a bad escape after escaped line breaks
        "{\"a\": \"\\n\\n\",\n\n \"b\": tru}",
        "{\"a\": \"Привет\\nмир\", \"b\": }",
        std::string("{\"a\": 1}\0 ", 11),                               // a zero byte after the document
        std::string("{\"a\": \"x\0y\"}", 12),                             // a zero byte in a text
        bom + bom + "{\"a\": 1}",                                       // a second byte-order mark
        bom + "\xBB\xBF{}",
        "\xBF{}",
        "",
        "   ",
        "{\"a\": 1} {\"b\": 2}",
        "[" + std::string(300, '[') + "]",
    };
    // What a reader sees of the document: its members and the text of "a", or the message.
    const auto outcome = [](const auto& makeDocument) -> std::string {
        // Each document is built inside the try block, which is why callers pass a function and
        // not a finished document: errors from the constructor become part of the outcome.
        try {
            // Kept in a variable because the values read below refer to it.
            const json::Document d = makeDocument();
            const auto& v = d.root().value();
            std::string seen = "members " + std::to_string(v.IsObject() ? v.MemberCount() : 0);
            // Takes the length from the parser, so a zero byte inside the text would not cut it
            // short.
            if (const auto a = d.root().find("a"); a && a->value().IsString())
                seen += ", a " + std::string(a->value().GetString(), a->value().GetStringLength());
            return seen;
        } catch (const json::Error& e) {
            return e.what();
        }
    };
    for (const auto& t : texts) {
        // Some of the texts are not valid UTF-8, so they are made printable for the trace.
        SCOPED_TRACE(parlevo::platform::text::toValidUtf8(t));
        EXPECT_EQ(outcome([&] { return json::Document(t, "t.json", json::Document::InPlace{}); }),
                  outcome([&] { return json::Document(t, "t.json"); }));
    }
}

TEST(Json, FloatsAreWrittenInTheirShortestForm) {
    // The shortest digits that still give the same float: 1.15f is really about 1.14999998. Whole
    // numbers get no ".0".
    for (auto [f, text] : std::vector<std::pair<float, const char*>>{{0.5f, "0.5"}, {0.85f, "0.85"}, {1.15f, "1.15"},
                                                                     {2.909091f, "2.909091"}, {1.0f, "1"}})
        EXPECT_EQ(json::shortestFloat(f), text);
}

TEST(Json, NestingFarBeyondAnyFileIsRefusedWithItsPlaceInsteadOfExhaustingTheStack) {
    struct Case {
        const char* name;
        std::string text;
        const char* expected;
    };
    const std::string deep(600'000, '[');
    // Each column is that of the bracket opening level 257. In the second case the object is level
    // 1 and its first ten characters come before the arrays, so the 256th bracket is at 10 + 256 =
    // 266. In the third, 1025 characters come first, which gives 1281. The last case reports the
    // nesting although "tru" stands earlier, so depth is judged before the rest of the grammar.
    const Case cases[] = {
        {"600 000 open arrays", deep, "r.json: invalid JSON at line 1, column 257: nested deeper than 256 levels"},
        {"objects inside a member", "{\"items\": " + std::string(300, '[') + std::string(300, ']') + "}",
         "r.json: invalid JSON at line 1, column 266: nested deeper than 256 levels"},
        {"brackets inside a text do not count", "{\"byId\": {\"1\": \"" + deep.substr(0, 1000) + "\"}, \"x\": " +
                                                    std::string(257, '{'),
         "r.json: invalid JSON at line 1, column 1281: nested deeper than 256 levels"},
        {"well-formed, one level too deep", std::string(257, '[') + std::string(257, ']'),
         "r.json: invalid JSON at line 1, column 257: nested deeper than 256 levels"},
        {"a fault before the nesting is named after it", "{\"a\": tru, \"b\": " + std::string(300, '['),
         "r.json: invalid JSON at line 1, column 272: nested deeper than 256 levels"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Record r;
        try {
            json::fromText(c.text, r, "r.json");
            ADD_FAILURE() << "no error";
        } catch (const json::Error& e) {
            EXPECT_NE(std::string(e.what()).find(c.expected), std::string::npos) << e.what();
        }
    }
    // Nesting up to the limit is still JSON; it fails only on its shape.
    Record r;
    // 256 levels pass the depth check; the error comes from finding an array where Record needs an
    // object.
    EXPECT_THROW(json::fromText(std::string(256, '[') + std::string(256, ']'), r, "r.json"), json::Error);
    // An unknown member is skipped together with all its nesting, and the member after it is still
    // read.
    json::fromText("{\"unknown\": " + std::string(200, '[') + std::string(200, ']') + ", \"twice\": 4}", r, "r.json");
    EXPECT_EQ(r.twice, 4);
}

TEST(Json, NumbersJsonCannotHoldAreNeverWritten) {
    for (const float f : {std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                          std::numeric_limits<float>::quiet_NaN()}) {
        Record r;
        r.speed = f;
        // JSON has no form for infinity or NaN. Both ways of writing are tried: through a struct
        // and directly through the writer.
        EXPECT_THROW(json::toText(r), json::Error) << f;
        json::Writer w;
        EXPECT_THROW(w.real(static_cast<double>(f)), json::Error) << f;
    }
}

TEST(Json, TextsThatAreNotUtf8AreWrittenWithReplacementCharacters) {
    Record r;
    // The literal is split before "b" because b is a hex digit and would otherwise join the escape
    // \xFE.
    r.items = {{1, "a\xFF\xFE" "b"}, {2, "\xD0"}, {3, "ok \xD0\x96"}};
    r.byId = {{4, "\xC0\xAF"}};
    const std::string text = json::toLine(r);
    EXPECT_TRUE(parlevo::platform::text::isValidUtf8(text)) << text;
    // Each invalid byte becomes one U+FFFD, the bytes EF BF BD; a valid pair such as D0 96 stays
    // as it is.
    EXPECT_NE(text.find("\"a\xEF\xBF\xBD\xEF\xBF\xBD" "b\""), std::string::npos) << text;
    EXPECT_NE(text.find("\"\xEF\xBF\xBD\""), std::string::npos) << text;
    EXPECT_NE(text.find("\"ok \xD0\x96\""), std::string::npos) << text;
    EXPECT_NE(text.find("\"\xEF\xBF\xBD\xEF\xBF\xBD\""), std::string::npos) << text;
    Record back;
    // The result can be read back, whereas the original bytes would be refused as invalid UTF-8.
    json::fromText(text, back, "r.json");
    EXPECT_EQ(back.items[0].name, "a\xEF\xBF\xBD\xEF\xBF\xBD" "b");
    json::LineWriter w;
    w.startObject();
    // Keys are repaired like values: 80 is a continuation byte without a lead, F5 a byte that
    // UTF-8 never uses.
    w.key("k\x80");
    w.string("\xF5");
    w.endObject();
    EXPECT_EQ(w.text(), "{\"k\xEF\xBF\xBD\":\"\xEF\xBF\xBD\"}");
}

}  // namespace
