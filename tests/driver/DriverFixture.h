#pragma once
// A game driver with the chat screens on a simulated clock and simulated phone services, over a
// fresh conversation store.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "chat/Controller_Dialog.h"
#include "chat/InitDialogue.h"
#include "chat/InitListOfDialog.h"
#include "driver/CsGlobals.h"
#include "driver/mainComposition.h"
#include "scene/Canvas.h"
#include "support/TestPlatform.h"

namespace parlevo::driver {

using platform::DateTime;
using Strings = std::vector<std::string>;

inline void freshStore() {
    CsGlobals::resetAllCsGlobals();
    CsGlobals::FontCoefficient = 1.0f;
}

// Screens and driver of one run of the program; the platform (and its data folder) outlives them.
struct Game {
    explicit Game(testing::TestPlatform& platform) : tp(platform), canvas(tp.services) {}
    testing::TestPlatform& tp;
    scene::Canvas canvas;
    chat::InitListOfDialog list{canvas};
    chat::InitDialogue bubbles{canvas};
    chat::Controller_Dialog dialog{canvas, bubbles};
    mainComposition mc{canvas};
};

class DriverTest : public ::testing::Test {
protected:
    DriverTest() {
        freshStore();
        game = std::make_unique<Game>(tp);
    }
    // The program ends and starts again over the same data folder, with a fresh store.
    void restartProgram() {
        game.reset();
        freshStore();
        game = std::make_unique<Game>(tp);
    }
    ~DriverTest() override {
        game.reset();
        freshStore();
    }

    DateTime now() const { return game->tp.clock.now(); }
    // Time passes with the game in front: frames, tasks and the wall clock move together.
    void advance(double seconds) { game->tp.time.advance(seconds); }
    mainComposition& mc() { return game->mc; }

    // An event as the queue releases it.
    core::eventState event(int32_t origin, int32_t th, Strings lines, std::vector<float> delays,
                           std::map<std::string, int32_t> choices = {}) const {
        core::eventState ev;
        ev.Origin = origin;
        ev.Th = th;
        ev.Messages = std::move(lines);
        ev.DelayForTyping = std::move(delays);
        *ev.Choices = std::move(choices);
        ev.PublishTime = now();
        return ev;
    }

    // A dialog that already has one message, so delivery types before each partner line.
    void existingDialog(int32_t origin, DateTime lastSeen) {
        CsGlobals::TwoWeeksPast = true;
        CsGlobals::AddMessage(origin, "Раньше", now().addSeconds(-3600));
        CsGlobals::allDialogs.push_back(origin);
        CsGlobals::lastSeen[origin] = lastSeen;
    }

    const Strings& messages(int32_t origin) { return CsGlobals::allMessage[origin]; }

    testing::TestPlatform tp;
    std::unique_ptr<Game> game;
};

}  // namespace parlevo::driver
