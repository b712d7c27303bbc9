#pragma once
// The achievements screen: the unlocked achievements, newest first, each with its title, its
// description, the share of players who reached it as a sentence and as a circular gauge that grows
// when the screen opens and replays when tapped; or a panel when there is nothing to show (no
// achievement yet) or nothing to show it with (the shares were never downloaded).
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/Changed.h"
#include "scene/ListChanges.h"
#include "platform/FrameSteps.h"

namespace parlevo::scene {
class Canvas;
}

namespace parlevo::statistic {

class achievement;

// One row of the list. `target` and `fill` are parts of the full circle; a share that was never
// downloaded has a target below 0, so its gauge stays empty.
struct AchievementRow {
    int32_t key = 0;
    std::string title;
    std::string description;
    // "С вами согласны 12% игроков." or, without a downloaded share, UnknownShareSentence.
    std::string agreement;
    // "12%" or UnknownShareGauge.
    std::string gaugeText;
    bool shareKnown = false;
    double target = 0;
    double fill = 0;
    // A replay of this gauge was asked for and runs.
    bool replay = false;
    // The same achievement with the same texts (the gauge's state aside).
    bool sameContent(const AchievementRow& o) const {
        return key == o.key && title == o.title && description == o.description && agreement == o.agreement &&
               gaugeText == o.gaugeText && target == o.target;
    }
    bool operator==(const AchievementRow&) const = default;
};

class WorkWithAchievements {
public:
    // A growing gauge gains half its circle per second, a replayed one a whole circle per second;
    // both in steps of one 1/60 s frame.
    static constexpr double GrowthPerSecond = 0.5;
    static constexpr double ReplayPerSecond = 1.0;
    static constexpr std::string_view UnknownShareSentence = "Сколько игроков с вами согласны, пока неизвестно.";
    static constexpr std::string_view UnknownShareGauge = "?";

    // What the list content holds.
    enum class Content { Nothing, Rows, NoConnection, NoAchievements };

    // Where a panel's parts go, in physical pixels: the panel is `width` x `height`, and its part i
    // has its centre `y[i]` above the panel's centre (negative: below). The no-achievements panel
    // has two parts, the no-connection panel four.
    struct PanelLayout {
        int32_t width = 0;
        int32_t height = 0;
        std::vector<int32_t> y;
        bool operator==(const PanelLayout&) const = default;
    };

    // Registers itself on the canvas as its achievements screen, hooks itself on the list panel's
    // buttons (opening fills it, closing stops the gauges) and, when a frame loop is installed, its
    // animations on that loop. The rows are built at once from what is unlocked.
    explicit WorkWithAchievements(scene::Canvas& canvas);
    ~WorkWithAchievements();
    WorkWithAchievements(const WorkWithAchievements&) = delete;
    WorkWithAchievements& operator=(const WorkWithAchievements&) = delete;

    // Fills the screen: the rows with their gauges growing from 0 when something is unlocked and the
    // shares are known (which acknowledges the new achievements), otherwise a panel.
    void displayAchievements();
    // Rebuilds every row from `list` (earliest unlock first): the latest unlock becomes row 0.
    void setListOfAchievements(const std::vector<std::pair<int32_t, const achievement*>>& list);
    // Empties every gauge, so that they grow again from 0.
    void setListOfAchievements();
    // Rebuild the rows from the unlocked list (a colour mode or font size change).
    void changeAchievements();
    void ReloadAchives() { changeAchievements(); }
    // Closing the screen stops both animations.
    void stopAnimations();
    // A tap on the gauge of a row: a gauge that has finished growing runs up to full, empties and
    // grows again. A tap on a gauge still moving does nothing.
    void tapGauge(size_t row);
    // The update button: starts a download of the shares; when they are known already, the screen
    // is filled again.
    void ClickButtonUpdateInAchive();
    // Advances the animations by `delta` seconds.
    void frame(double delta);
    // Some gauge moves, so the coming frames matter.
    bool animating() const { return flag || secondFlag; }

    // The panel's layout for the current screen.
    PanelLayout panelLayout() const;
    // The texts of a row for a share in whole percent (-1: never downloaded).
    static std::string agreementSentence(int32_t percent);
    static std::string gaugeLabel(int32_t percent);

    std::vector<AchievementRow> rows;
    // Row ranges for the views: inserted and removed rows, changed texts and fills.
    scene::ListChanges changes;
    Content content = Content::Nothing;
    // The growing animation runs / a replay runs.
    bool flag = false;
    bool secondFlag = false;
    // Announces whenever the content or the panel changes (rows announce themselves through changes).
    platform::Changed changed;

private:
    std::vector<AchievementRow> rowsFor(const std::vector<std::pair<int32_t, const achievement*>>& list) const;
    void showPanel(Content panel);
    void growStep(double amount);
    void replayStep(double amount);

    scene::Canvas& canvas_;
    int frameCallback_ = 0;
    platform::FrameSteps steps_;
};

}  // namespace parlevo::statistic
