#include "core/AState.h"

#include <gtest/gtest.h>

using namespace parlevo::core;

namespace {

TEST(AState, ChoiceMapIsSortedByAnswerTextAndPairsAnswersWithSuccessorsByPosition) {
    const stateChoice c(1, "", {20, 21}, {Choice(0, "Нет"), Choice(1, "Да")}, "Ну?");
    const auto map = c.buildChoices();
    ASSERT_EQ(map.size(), 2u);
    EXPECT_EQ(map.begin()->first, "Да");
    EXPECT_EQ(map.begin()->second, 21);
    EXPECT_EQ(map.at("Нет"), 20);
    EXPECT_EQ(c.buildMessages(), std::vector<std::string>{"Ну?"});
}

TEST(AState, ChoiceWithoutPairedSuccessorCannotBuildItsAnswers) {
    EXPECT_THROW(stateChoice(1, "", {20}, {Choice(0, "a"), Choice(1, "b")}, "").buildChoices(), std::runtime_error);
    EXPECT_THROW(stateChoice(1, "", {20, std::nullopt}, {Choice(0, "a"), Choice(1, "b")}, "").buildChoices(),
                 std::runtime_error);
}

TEST(AState, EachKindBuildsItsDelivery) {
    const stateFullScreen zoom(5, "", {6}, "fullscreens\\city", true, false);
    EXPECT_EQ(zoom.buildImagePath(), "fullscreens\\city, fullscreen, zoom");
    EXPECT_EQ(zoom.buildTimeForAnswer(), 5);
    EXPECT_EQ(zoom.origin(), -1);
    EXPECT_EQ(stateFullScreen(5, "", {6}, "p", true, true).buildImagePath(), "p, fullscreen, zoom, slide");
    EXPECT_EQ(stateImage(4, "", {5}, "images\\cat.png").buildImagePath(), "images\\cat.png, image");

    const stateWait w(30, "", {31}, 3600, "");
    EXPECT_EQ(w.buildMessages(), std::vector<std::string>{""});
    EXPECT_EQ(w.buildTimeForAnswer(), 3600);
    EXPECT_EQ(w.getDescription(), "[W-30]: 3600sec, ");
    EXPECT_TRUE(stateEnterWord(6, "", {7}).buildMessages().empty());
}

TEST(AState, DescriptionsCutTitlesAndPhrasesAtThirtyCharacters) {
    const std::string thirty = "абвгдеёжзийклмнопрстуфхцчшщъыь";  // 30 letters
    struct Case {
        std::string description;
        std::string expected;
    };
    const Case cases[] = {
        {stateChoice(3, "", {}, {}, thirty).getDescription(), "[C-3]: " + thirty},
        {stateChoice(3, "", {}, {}, thirty + "э").getDescription(), "[C-3]: " + thirty + "..."},
        {stateDialogue(7, "", {8}, {Phrase(0, "Привет")}, false, false).getDescription(), "[D-7]: Приве..."},
        {stateDialogue(7, "", {8}, {Phrase(0, thirty + "эюя")}, false, false).getDescription(),
         "[D-7]: " + thirty + "..."},
        {stateDialogue(7, "", {8}, {Phrase(0, "")}, false, false).getDescription(), "[D-7]: ..."},
        {stateWait(9, "", {}, 12, thirty + "!").getDescription(), "[W-9]: 12sec, " + thirty + "..."},
        {stateEnterWord(6, "", {}).getDescription(), "[E-6]: "},
        {stateImage(4, "", {}, "p").getDescription(), "[I-4]:  [IMAGE]"},
        {stateFullScreen(5, "", {}, "p", false, false).getDescription(), "[F-5]:  [FULLSCREEN]"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.description, c.expected);
}

TEST(AState, EndingDialogueHasOneEmptySuccessor) {
    const stateDialogue end(9, "", {10, 11}, {Phrase(0, "Пока")}, true, false);
    EXPECT_EQ(end.getNextStates(), std::vector<OptionalId>{std::nullopt});
    EXPECT_TRUE(end.isContainsNextState(std::nullopt));
    EXPECT_FALSE(end.isContainsNextState(10));
    EXPECT_TRUE(stateDialogue(9, "", {10, 11}, {}, false, false).isContainsNextState(11));
}

TEST(AState, ChoiceInitResetsTheChosenAnswer) {
    stateChoice c(1, "", {}, {}, "");
    c.mChoosedChoice = 3;
    c.Init();
    EXPECT_EQ(c.mChoosedChoice, 0u);
}

}  // namespace
