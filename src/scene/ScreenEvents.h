#pragma once
// What happened that the screens show. The driver, and a screen that changes what the others show,
// announce it on the canvas; each screen hears what concerns its role and nobody calls a screen
// itself. A screen answers only while it is the one the canvas holds for its role.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace parlevo::scene {

class ScreenListener {
public:
    virtual ~ScreenListener() = default;
    // A message of the open dialog was delivered: its bubble is due (`group`: the group chat's).
    virtual void messageShown(int32_t origin, const std::string& text, int32_t messageId, bool group) {
        (void)origin, (void)text, (void)messageId, (void)group;
    }
    // A story picture goes full screen for `seconds`.
    virtual void fullScreenShown(const std::string& resource, float seconds, bool zoom) {
        (void)resource, (void)seconds, (void)zoom;
    }
    // The app went to the background while a full-screen picture was up: the view goes, its event
    // stays in flight.
    virtual void fullScreenInterrupted() {}
    // What the open dialog shows changed (a choice offered, the look changed): load it again.
    virtual void dialogChanged(int32_t dialog) { (void)dialog; }
    // The header line of the open conversation.
    virtual void statusChanged(const std::string& text) { (void)text; }
    // The preview line of a dialog in the list (its typing line).
    virtual void previewChanged(int32_t dialog, const std::string& text) { (void)dialog, (void)text; }
    // The dialog list changed (order, unread counts, choices).
    virtual void listChanged() {}
    // The settings in the store were replaced (a game loaded, the story restarted).
    virtual void settingsChanged() {}
    // The story restarted: the settings screen goes.
    virtual void settingsClosed() {}
    // Another screen takes the place of the achievements (a click on a notification): they close
    // as their back button would close them.
    virtual void achievementsClosed() {}
    // The colour mode (driver::CsGlobals::Mode) changed: the screens take its templates.
    virtual void modeChanged(int32_t mode) { (void)mode; }
    // The settings screen opened or went: the panel shows it instead of the list, or the list again.
    // True from the panel that did.
    virtual bool settingsOpened(bool shown) {
        (void)shown;
        return false;
    }

    // The header line the open conversation shows, from the conversation screen; null elsewhere.
    virtual const std::string* shownStatus() const { return nullptr; }
    // True from the dialog list screen.
    virtual bool showsDialogList() const { return false; }
};

// The listeners of one canvas, in the order they came; a listener may come or go while it hears.
class ScreenListeners {
public:
    void add(ScreenListener* l) { listeners_.push_back(l); }
    void remove(ScreenListener* l) { listeners_.erase(std::remove(listeners_.begin(), listeners_.end(), l), listeners_.end()); }

    // Calls f(listener) for each.
    template <class F>
    void tell(F&& f) const {
        for (ScreenListener* l : std::vector<ScreenListener*>(listeners_)) f(*l);
    }
    // Calls f(listener) for each; true when some call returned true.
    template <class F>
    bool ask(F&& f) const {
        bool any = false;
        for (ScreenListener* l : std::vector<ScreenListener*>(listeners_)) any = f(*l) || any;
        return any;
    }
    const std::string* shownStatus() const {
        for (const ScreenListener* l : listeners_)
            if (const std::string* s = l->shownStatus()) return s;
        return nullptr;
    }
    bool showsDialogList() const {
        return std::any_of(listeners_.begin(), listeners_.end(), [](const ScreenListener* l) { return l->showsDialogList(); });
    }

private:
    std::vector<ScreenListener*> listeners_;
};

}  // namespace parlevo::scene
