/*
 * Checks that the announcements of a changing list are enough to keep a view equal to the model
 * without reading it all again. A Mirror registers as a listener, copies the model once and from
 * then on applies only what it is told, so a wrong range, kind or order leaves its copy different.
 * The first test covers ListChanges::assign on plain numbers. The others attach mirrors to the
 * rows, bubbles and answers of a real chat and drive it through loading, arriving messages, taps
 * and trimming.
 */
#include "chat/ListChanges.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "ChatTest.h"

namespace parlevo::chat {
namespace {

using Kind = ListChange::Kind;

}  // namespace

// GoogleTest finds PrintTo by argument-dependent lookup, which searches the namespace of
// ListChange but not an unnamed one inside it. That is why the unnamed namespace is closed around
// this function. Failures then read like Inserted(3, 1).
void PrintTo(const ListChange& c, std::ostream* os) {
    // Indexed by the value of Kind, so the names must stay in the order of the enumerators.
    static const char* const Names[] = {"Inserted", "Removed", "Changed", "Reset"};
    *os << Names[static_cast<int>(c.kind)] << "(" << c.first << ", " << c.count << ")";
}

namespace {

// A view of a list model that knows only what it was told: it applies each announced change to its
// own copy, taking rows from the model only for the announced range. It also checks the halves:
// before an Inserted, Removed or Reset the model still holds exactly the rows the view has.
template <class T>
class Mirror final : public ListListener {
public:
    // The copy is taken before registering, so the view starts equal to the model. Only references
    // to the model and its announcer are kept, and both must outlive the mirror, whose destructor
    // still calls remove.
    Mirror(ListChanges& changes, const std::vector<T>& model) : rows(model), changes_(changes), model_(model) {
        changes_.add(this);
    }
    ~Mirror() override { changes_.remove(this); }

    void aboutToChange(const ListChange& c) override {
        // Runs before the model is touched, so any difference here comes from an earlier
        // announcement that was wrong or missing. It is counted and not asserted, which lets the
        // test report it together with the step.
        if (rows != model_) ++outOfStep;
        if (c.kind == Kind::Removed && c.first + c.count > rows.size()) ++outOfStep;
    }
    void changed(const ListChange& c) override {
        heard.push_back(c);
        // Iterator offsets are signed while positions in a change are size_t; the cast keeps the
        // conversion explicit.
        const auto at = [](size_t i) { return static_cast<std::ptrdiff_t>(i); };
        switch (c.kind) {
            case Kind::Inserted:
                // By now the model already holds the new rows, so the same positions serve for
                // both: where to insert in the copy and what to read from the model.
                rows.insert(rows.begin() + at(c.first), model_.begin() + at(c.first),
                            model_.begin() + at(c.first + c.count));
                break;
            case Kind::Removed:
                rows.erase(rows.begin() + at(c.first), rows.begin() + at(c.first + c.count));
                break;
            case Kind::Changed:
                // at() throws on a position outside either list, so a range that is too long ends
                // the test with an error and does not read past the end.
                for (size_t i = c.first; i < c.first + c.count; ++i) rows.at(i) = model_.at(i);
                break;
            case Kind::Reset:
                rows = model_;
                break;
        }
    }

    std::vector<T> rows;
    std::vector<ListChange> heard;
    int outOfStep = 0;

private:
    ListChanges& changes_;
    const std::vector<T>& model_;
};

TEST(ListChanges, AssignAnnouncesOnlyTheStretchThatDiffers) {
    struct Case {
        std::vector<int> before;
        std::vector<int> after;
        std::vector<ListChange> heard;
    };
    // Equal rows at the front and then at the back are left out, and the kind depends on what
    // remains. Middles of equal length are Changed, one empty middle gives a single Removed or
    // Inserted, and different lengths give Removed followed by Inserted. For {1, 2, 3, 4} to {1,
    // 7, 8, 9, 4} the middles are 2 and 3 rows long: the view drops to {1, 4}, then takes three
    // rows at position 1.
    const Case cases[] = {
        {{1, 2, 3}, {1, 2, 3}, {}},
        {{}, {}, {}},
        {{}, {1, 2}, {{Kind::Inserted, 0, 2}}},
        {{1, 2}, {}, {{Kind::Removed, 0, 2}}},
        {{1, 2, 3}, {1, 9, 3}, {{Kind::Changed, 1, 1}}},
        {{1, 2, 3, 4}, {4, 1, 2, 3}, {{Kind::Changed, 0, 4}}},  // a row moved to the top
        {{1, 2, 3}, {1, 2, 3, 4}, {{Kind::Inserted, 3, 1}}},
        {{1, 2, 3}, {0, 1, 2, 3}, {{Kind::Inserted, 0, 1}}},
        {{1, 2, 3}, {1, 3}, {{Kind::Removed, 1, 1}}},
        {{1, 2, 3, 4}, {1, 7, 8, 9, 4}, {{Kind::Removed, 1, 2}, {Kind::Inserted, 1, 3}}},
        {{1, 1, 1}, {1, 1}, {{Kind::Removed, 2, 1}}},  // prefix and suffix may not overlap
        {{5, 6}, {7, 8, 9}, {{Kind::Removed, 0, 2}, {Kind::Inserted, 0, 3}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.before) + " -> " + ::testing::PrintToString(c.after));
        ListChanges changes;
        std::vector<int> model = c.before;
        // Declared after the model and the announcer, so it is destroyed first and can still
        // unregister.
        Mirror<int> view(changes, model);
        changes.assign(model, c.after);
        EXPECT_EQ(model, c.after);
        EXPECT_EQ(view.heard, c.heard);
        EXPECT_EQ(view.rows, model);
        EXPECT_EQ(view.outOfStep, 0);
    }
}

class ListChangesTest : public ChatTest {
protected:
    // The list is loaded before the mirrors are made, so they start from three rows: 5 on top,
    // then 4, then 3. All messages fall within the last hour before noon, so later ones from the
    // same day need no new date label.
    ListChangesTest() {
        for (int i = 0; i < 30; ++i) store(3, "Анна " + std::to_string(i), now.addSeconds(i - 3600));
        store(4, "Борис", now.addSeconds(-1800));
        store(5, "Вика", now.addSeconds(-1200));
        list.loadList();
        rows.emplace(list.rowChanges, list.rows);
        content.emplace(bubbles.contentChanges, bubbles.content);
        answers.emplace(dialogue.answerChanges, dialogue.answers);
    }
    // Adds the texts as choices numbered from 1 in the global state. Nothing is shown until the
    // dialogue is loaded.
    void offer(int32_t dialog, std::vector<std::string> texts) {
        auto& offered = CsGlobals::allCurrentChoices[dialog][0];
        for (size_t i = 0; i < texts.size(); ++i) offered[texts[i]] = static_cast<int32_t>(i + 1);
    }
    // Forgets the announcements heard so far but keeps the mirrors' copies, which must go on
    // following the models.
    void clearHeard() {
        rows->heard.clear();
        content->heard.clear();
        answers->heard.clear();
    }
    void expectInStep() {
        EXPECT_EQ(rows->rows, list.rows);
        EXPECT_EQ(content->rows, bubbles.content);
        EXPECT_EQ(answers->rows, dialogue.answers);
        // One sum is enough, since the counters only grow and must all be zero.
        EXPECT_EQ(rows->outOfStep + content->outOfStep + answers->outOfStep, 0);
    }
    // Optional because the mirrors can only be made after the list is loaded in the constructor
    // body. emplace builds them in place, which matters as the listener is registered by its
    // address. They are destroyed before the members of ChatTest that they listen to.
    std::optional<Mirror<DialogRow>> rows;
    std::optional<Mirror<Bubble>> content;
    std::optional<Mirror<AnswerButton>> answers;
};

TEST_F(ListChangesTest, ViewsThatApplyTheAnnouncementsStayEqualToTheModels) {
    struct Step {
        const char* what;
        std::function<void()> run;
    };
    // The steps build on each other and must keep their order: the answer tapped is one offered
    // two steps earlier, and going back needs an open dialog. Each step is checked on its own, so
    // a failure names the first action that lost the view.
    const Step steps[] = {
        {"open a dialog", [&] { dialogue.load(3); }},
        {"a message arrives in it", [&] { arrive(3, "ещё", now); list.loadList(); }},
        {"a message arrives elsewhere", [&] { store(4, "снова", now); list.loadList(); }},
        {"a typing step in a row", [&] { list.setRowPreview(1, "печатает..."); }},
        {"a choice is offered", [&] { offer(3, {"Да", "Нет", "Может быть"}); dialogue.load(3); }},
        {"the same choice again", [&] { dialogue.load(3); }},
        {"an answer is tapped", [&] { dialogue.tapAnswer(1); }},
        {"pull to load older messages", [&] { bubbles.pullLoad(); }},
        {"the colour mode changes",
         [&] {
             list.useTemplates(CsGlobals::Mode::Night);
             list.loadList();
         }},
        {"back to the list, trimmed after the slide",
         [&] {
             dialogue.back();
             // One frame of a quarter of a second lets the slide finish and the delayed trimming
             // run.
             p.frameLoop.frame(0.25);
         }},
        {"another dialog", [&] { dialogue.load(5); }},
        {"a dialog without messages", [&] { dialogue.load(77); }},
        {"the story restarts",
         [&] {
             CsGlobals::resetCsGlobals();
             list.loadList();
             dialogue.load(3);
         }},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.what);
        s.run();
        expectInStep();
    }
}

TEST_F(ListChangesTest, ALiveBubbleIsOneRowInsertedAtTheEnd) {
    dialogue.load(3);
    const size_t before = bubbles.content.size();
    clearHeard();
    ASSERT_EQ(arrive(3, "новое", now), 1u);
    // The position equals the old size, which makes it an insertion at the end. The label is not
    // repeated because the earlier messages are from the same day.
    EXPECT_EQ(content->heard, (std::vector<ListChange>{{Kind::Inserted, before, 1}}));
    expectInStep();
}

TEST_F(ListChangesTest, RebuildingTheListAfterANewMessageChangesOnlyTheRowsThatDiffer) {
    // The newest dialog gets another message: only its row (on top) shows something else.
    ASSERT_EQ(list.rows.front().origin, 5);
    clearHeard();
    store(5, "Вика снова", now);
    list.loadList();
    // Conversation 5 is on top already, so no row moves: only its contents differ, and the two
    // rows below are not announced.
    EXPECT_EQ(rows->heard, (std::vector<ListChange>{{Kind::Changed, 0, 1}}));
    // Nothing new: nothing announced, though a change is still announced.
    clearHeard();
    const auto revision = list.changed.announcements();
    list.loadList();
    EXPECT_TRUE(rows->heard.empty());
    // The list's general signal fires on every load, while rowChanges reports only real
    // differences. Listeners of the first cannot take it as proof that a row has changed.
    EXPECT_GT(list.changed.announcements(), revision);
    // A new partner: one row inserted on top.
    store(15, "Фонд", now.addSeconds(1));
    list.loadList();
    // A time one second after the newest message puts 15 on top, and the three old rows count as
    // the unchanged end of the list.
    EXPECT_EQ(rows->heard, (std::vector<ListChange>{{Kind::Inserted, 0, 1}}));
    expectInStep();
}

TEST_F(ListChangesTest, LeavingTrimsTheHistoryWithOneRemovalAndClearingRemovesEverything) {
    for (int i = 30; i < 70; ++i) store(3, "Анна " + std::to_string(i), now.addSeconds(i - 3600));
    dialogue.load(3);
    bubbles.pullLoad();
    bubbles.pullLoad();  // 65 of the 70 messages
    const size_t shown = bubbles.content.size();
    // Opening shows 25 entries and the two pulls add 40 more. The older messages are from the same
    // day, so no label is among them.
    ASSERT_EQ(shown, 65u);
    clearHeard();
    dialogue.back();
    p.frameLoop.frame(0.25);
    // Everything from entry 50 on goes in a single announcement, here the last 15 of 65.
    EXPECT_EQ(content->heard, (std::vector<ListChange>{{Kind::Removed, 50, shown - 50}}));
    expectInStep();

    clearHeard();
    const size_t left = bubbles.content.size();
    bubbles.clear();
    EXPECT_EQ(content->heard, (std::vector<ListChange>{{Kind::Removed, 0, left}}));
    bubbles.clear();  // already empty: nothing
    EXPECT_EQ(content->heard.size(), 1u);
    expectInStep();
}

TEST_F(ListChangesTest, TappingAnAnswerRemovesTheButtonsAndAddsTheSentBubble) {
    offer(3, {"Да", "Нет"});
    dialogue.load(3);
    ASSERT_EQ(dialogue.answers.size(), 2u);
    // Loading the dialogue makes the buttons, and the mirror hears it because it has been
    // listening since the constructor, when there were no answers.
    EXPECT_EQ(answers->heard, (std::vector<ListChange>{{Kind::Inserted, 0, 2}}));
    const size_t before = bubbles.content.size();
    clearHeard();
    dialogue.tapAnswer(0);
    // Tapping one answer takes away both buttons at once, as the choice is settled, and the chosen
    // text becomes one sent bubble.
    EXPECT_EQ(answers->heard, (std::vector<ListChange>{{Kind::Removed, 0, 2}}));
    EXPECT_EQ(content->heard, (std::vector<ListChange>{{Kind::Inserted, before, 1}}));
    expectInStep();
}

}  // namespace
}  // namespace parlevo::chat
