#include "platform/Json.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>

namespace json = parlevo::platform::json;

namespace {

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
        v("twice", twice);
        v("Twice", twice);
    }
};

TEST(Json, RoundTripKeepsMemberOrderShortestFloatsAndIndentation) {
    Record r;
    r.speed = 0.85f;
    r.next = 12;
    r.byId = {{12, "b"}, {3, "a"}};
    r.items = {{1, "один"}};
    const std::string text = json::toText(r);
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
    };
    for (const auto& c : cases) {
        Record r;
        try {
            json::fromText(c.text, r, "r.json");
            ADD_FAILURE() << "no error for " << c.text;
        } catch (const json::Error& e) {
            EXPECT_NE(std::string(e.what()).find(c.expected), std::string::npos) << e.what() << "\n for " << c.text;
        }
    }
}

TEST(Json, ByteOrderMarkIsOptionalOnReading) {
    Inner i;
    json::fromText("\xEF\xBB\xBF{\"id\": 3}", i, "i.json");
    EXPECT_EQ(i.id, 3);
    EXPECT_EQ(json::toText(i, false).substr(0, 1), "{");
}

TEST(Json, FloatsAreWrittenInTheirShortestForm) {
    for (auto [f, text] : std::vector<std::pair<float, const char*>>{{0.5f, "0.5"}, {0.85f, "0.85"}, {1.15f, "1.15"},
                                                                     {2.909091f, "2.909091"}, {1.0f, "1"}})
        EXPECT_EQ(json::shortestFloat(f), text);
}

}  // namespace
