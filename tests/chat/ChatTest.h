#pragma once
// A conversation store, a canvas and the three chat screens on a simulated platform whose clock stands
// at Friday 15 March 2024, 12:00 local. Media come from tests/fixtures/chat: images/wide (400 x 200),
// images/tall (200 x 600), images/receipt[s] (300 x 300), images/news (500 x 250), photos/Борис (200 x 600),
// sounds/tone and sounds/tone2 (1.5 s each).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "chat/Controller_Dialog.h"
#include "chat/InitDialogue.h"
#include "chat/InitListOfDialog.h"
#include "chat/PictureViewers.h"
#include "driver/CsGlobals.h"
#include "platform/DateTime.h"
#include "scene/Canvas.h"
#include "support/TestPlatform.h"

namespace parlevo::chat {

using driver::CsGlobals;
using platform::DateTime;

class ChatTest : public ::testing::Test {
protected:
    ChatTest() {
        CsGlobals::resetCsGlobals();
        CsGlobals::TwoWeeksPast = true;
        CsGlobals::names = {{"Анна", 3}, {"Борис", 4}, {"Вика", 5}, {"Группа", 9}, {"Фонд", 15}};
    }
    ~ChatTest() override { CsGlobals::resetCsGlobals(); }

    // Stores a message as delivery would, without any guard.
    static void store(int32_t dialog, const std::string& text, DateTime time) {
        CsGlobals::allMessage[dialog].push_back(text);
        CsGlobals::allTime[dialog].push_back(time);
    }
    // Stores a message and draws it live; returns the number of entries it added.
    size_t arrive(int32_t dialog, const std::string& text, DateTime time) {
        store(dialog, text, time);
        const size_t before = bubbles.content.size();
        const auto index = static_cast<int32_t>(CsGlobals::allMessage[dialog].size()) - 1;
        if (dialog == 9)
            bubbles.createGroupChatMessage(text, dialog, index);
        else
            bubbles.createMessage(text, dialog, index);
        return bubbles.content.size() - before;
    }
    // The pictures of the open viewers, bottom to top.
    std::vector<std::string> viewerPictures() const {
        std::vector<std::string> pictures;
        for (const auto& v : viewers.viewers) pictures.push_back(v->picture);
        return pictures;
    }
    // Entries that are not date labels.
    size_t messageBubbles() const {
        size_t n = 0;
        for (const auto& b : bubbles.content) n += b.kind != BubbleKind::DateLabel;
        return n;
    }

    const DateTime now = DateTime::fromLocal(2024, 3, 15, 12, 0, 0);
    testing::TestPlatform p{testing::fixture("chat"), now};
    scene::Canvas canvas{p.services};
    InitDialogue bubbles{canvas};
    Controller_Dialog dialogue{canvas, bubbles};
    InitListOfDialog list{canvas};
    PictureViewers viewers{canvas};
};

}  // namespace parlevo::chat
