#pragma once
// The root object: it owns the components and screens and lets them find each other by role.
// An absent component is a null pointer; callers skip what is not there.
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "scene/ScreenEvents.h"

namespace parlevo::platform {
struct Platform;
}
namespace parlevo::statistic {
class achievement;
class managerAchievements;
class statistic;
class WorkWithAchievements;
}
namespace parlevo::chat {
class InitListOfDialog;
class Controller_Dialog;
class InitDialogue;
class opacityChange;
class PictureViewers;
class NavigationController;
class ButtonOnPanelListOfDialogs;
}

namespace parlevo::settings {
class WorkWithSettings;
}

namespace parlevo::scene {

// The statistics server exchange as the story engine and the achievements see it.
class ServerExchange {
public:
    virtual ~ServerExchange() = default;
    // Starts a download of the achievement percentages for the manager.
    virtual void start(statistic::managerAchievements& ma) = 0;
    // Starts an upload of the statistics record with the achievement flags.
    virtual void sendAchivToServer(statistic::managerAchievements& ma, statistic::statistic& st) = 0;
    // Starts an error report.
    virtual void sendErrorToServer(const std::string& text, const std::string& session) = 0;
    // The manager is going away: answers still in flight must not reach it.
    virtual void forget(const statistic::managerAchievements& ma) { (void)ma; }
};

// The game driver as the story engine and the screens reach it.
class DriverServices {
public:
    virtual ~DriverServices() = default;
    // Registers the local-notification channel (the player turned notifications on).
    virtual void registerNotificationChannel() = 0;
    // The session identifier that error reports carry.
    virtual std::string gameSession() const = 0;

    // Counts the unread messages afresh for the markers of the panels.
    virtual void setUnreadMessages() = 0;
    // The new-achievement star goes out unless something new is waiting.
    virtual void resetStarNewAchievements() = 0;
    // Whether the partner of a dialog is typing; `text` gets the typing line.
    virtual bool isTyping(int32_t dialog, std::string& text) const = 0;
    // The answers `offered` in a thread, in the order its story lists them; empty when the story
    // is not at hand or offers no such choice.
    virtual std::vector<std::string> answerOrder(int32_t, const std::map<std::string, int32_t>&) const { return {}; }
    // Turns the fast mode on or off; false when it is refused (no ending reached yet).
    virtual bool setFastMode(bool on) = 0;
    // Opens the page about the game.
    virtual void OpenInfoAboutGame() = 0;
    // The player asked to start the story again.
    virtual void onClickResetProgress() = 0;
    // Developer builds: jumps the main thread to a chosen state.
    virtual void MoveToState() = 0;

    // The achievements: something new unlocked, the list by identifier, whether they are loaded.
    virtual bool isNewAchievements() const = 0;
    virtual std::vector<std::pair<int32_t, const statistic::achievement*>> getAchievements() const = 0;
    virtual bool isLoadAchive() const = 0;
    virtual void setFlagNewAchievements(bool value) = 0;
    // The achievement manager of the running game; null before a game runs.
    virtual statistic::managerAchievements* getMA() = 0;
};

class Canvas {
public:
    explicit Canvas(platform::Platform& p) : platform(p) {}
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    platform::Platform& platform;
    // The screens hear here what happened (see ScreenEvents.h).
    ScreenListeners screens;
    ServerExchange* server = nullptr;
    DriverServices* driver = nullptr;
    // The dialog list, the conversation screen and its bubble factory.
    chat::InitListOfDialog* listOfDialogs = nullptr;
    chat::Controller_Dialog* dialogue = nullptr;
    chat::InitDialogue* bubbles = nullptr;
    // The story picture overlay while it is up.
    chat::opacityChange* overlay = nullptr;
    // The picture viewers, the back navigation and the list panel's buttons with the screens they show.
    chat::PictureViewers* viewers = nullptr;
    chat::NavigationController* navigation = nullptr;
    chat::ButtonOnPanelListOfDialogs* panelButtons = nullptr;
    // The achievements screen.
    statistic::WorkWithAchievements* achievements = nullptr;
    // The settings screen.
    settings::WorkWithSettings* settings = nullptr;
};

}  // namespace parlevo::scene
