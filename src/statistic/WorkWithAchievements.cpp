#include "statistic/WorkWithAchievements.h"

#include <algorithm>

#include "platform/Device.h"
#include "platform/Platform.h"
#include "platform/Scheduler.h"
#include "scene/Canvas.h"
#include "statistic/achievement.h"

namespace parlevo::statistic {
namespace {

// Sums of 1/60 s steps are not exact: a gauge that comes this close to its goal is there.
constexpr double Reached = 1e-9;

// More steps than any animation needs from an empty gauge to its end (a replay up to full, then the
// growth back to 100 percent); a longer stall does not run the loop further.
constexpr int MaxStepsPerFrame = 600;

}  // namespace

WorkWithAchievements::WorkWithAchievements(scene::Canvas& canvas) : canvas_(canvas) {
    canvas_.achievements = this;
    if (platform::FrameLoop* loop = canvas_.platform.frameLoop)
        frameCallback_ = loop->addFrameCallback([this](double delta) { frame(delta); }, [this] { return animating(); });
    changeAchievements();
}

WorkWithAchievements::~WorkWithAchievements() {
    if (frameCallback_ != 0)
        if (platform::FrameLoop* loop = canvas_.platform.frameLoop) loop->removeFrameCallback(frameCallback_);
    if (canvas_.achievements == this) canvas_.achievements = nullptr;
}

std::string WorkWithAchievements::agreementSentence(int32_t percent) {
    if (percent < 0) return std::string(UnknownShareSentence);
    return "С вами согласны " + std::to_string(percent) + "% игроков.";
}

std::string WorkWithAchievements::gaugeLabel(int32_t percent) {
    if (percent < 0) return std::string(UnknownShareGauge);
    return std::to_string(percent) + "%";
}

std::vector<AchievementRow> WorkWithAchievements::rowsFor(
    const std::vector<std::pair<int32_t, const achievement*>>& list) const {
    std::vector<AchievementRow> next;
    next.reserve(list.size());
    // The latest unlock first.
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
        const achievement& a = *it->second;
        AchievementRow row;
        row.key = it->first;
        row.title = a.Title();
        row.description = a.Description();
        row.agreement = agreementSentence(a.Percent());
        row.gaugeText = gaugeLabel(a.Percent());
        row.shareKnown = a.Percent() >= 0;
        row.target = a.Percent() / 100.0;
        next.push_back(std::move(row));
    }
    return next;
}

void WorkWithAchievements::displayAchievements() {
    scene::DriverServices* mc = canvas_.driver;
    const bool fresh = mc && mc->isNewAchievements();
    const auto list = mc ? mc->getAchievements() : std::vector<std::pair<int32_t, const achievement*>>{};
    if (!list.empty() && mc->isLoadAchive()) {
        mc->setFlagNewAchievements(false);
        // Rows already in place stay, unless something new was unlocked or what they would show
        // changed meanwhile (a panel in their place, a share downloaded since).
        const std::vector<AchievementRow> next = rowsFor(list);
        const bool same = content == Content::Rows && rows.size() == next.size() &&
                          std::equal(rows.begin(), rows.end(), next.begin(),
                                     [](const AchievementRow& a, const AchievementRow& b) { return a.sameContent(b); });
        if (fresh || !same)
            setListOfAchievements(list);
        else
            setListOfAchievements();
        secondFlag = false;
        flag = true;
        steps_.reset();
        return;
    }
    showPanel(list.empty() ? Content::NoAchievements : Content::NoConnection);
    flag = false;
    secondFlag = false;
}

// The content changes first, so that the views hear of the rows with the content they belong to.
void WorkWithAchievements::showPanel(Content panel) {
    content = panel;
    changed.announce();
    changes.reset([this] { rows.clear(); });
}

void WorkWithAchievements::setListOfAchievements(const std::vector<std::pair<int32_t, const achievement*>>& list) {
    std::vector<AchievementRow> next = rowsFor(list);
    if (content != Content::Rows) {
        content = Content::Rows;
        changed.announce();
    }
    changes.reset([&] { rows = std::move(next); });
}

void WorkWithAchievements::setListOfAchievements() {
    for (AchievementRow& row : rows) {
        row.fill = 0;
        row.replay = false;
    }
    changes.changedRows(0, rows.size());
}

void WorkWithAchievements::changeAchievements() {
    scene::DriverServices* mc = canvas_.driver;
    setListOfAchievements(mc ? mc->getAchievements() : std::vector<std::pair<int32_t, const achievement*>>{});
}

void WorkWithAchievements::stopAnimations() {
    flag = false;
    secondFlag = false;
    steps_.reset();
}

void WorkWithAchievements::tapGauge(size_t index) {
    if (content != Content::Rows || index >= rows.size()) return;
    AchievementRow& row = rows[index];
    if (row.fill != row.target || row.replay) return;
    row.replay = true;
    secondFlag = true;
}

void WorkWithAchievements::ClickButtonUpdateInAchive() {
    scene::DriverServices* mc = canvas_.driver;
    if (!mc) return;
    if (managerAchievements* ma = mc->getMA(); ma && canvas_.server) canvas_.server->start(*ma);
    if (mc->isLoadAchive()) {
        displayAchievements();
        // The gold badge of the new achievements goes with the acknowledgement.
        mc->setUnreadMessages();
    }
}

void WorkWithAchievements::growStep(double amount) {
    bool below = false;
    for (AchievementRow& row : rows) {
        if (row.fill >= row.target) continue;
        row.fill = std::min(row.fill + amount, row.target);
        if (row.target - row.fill < Reached) row.fill = row.target;
        below = below || row.fill < row.target;
    }
    flag = below;
}

void WorkWithAchievements::replayStep(double amount) {
    bool running = false;
    for (AchievementRow& row : rows) {
        if (!row.replay) continue;
        if (row.fill < 1) row.fill = std::min(row.fill + amount, 1.0);
        if (1 - row.fill < Reached) {
            // Full: it empties and grows again to its share. A gauge that was full already (a
            // share of 100 percent) does so at once.
            row.fill = 0;
            row.replay = false;
            flag = true;
        } else {
            running = true;
        }
    }
    secondFlag = running;
}

void WorkWithAchievements::frame(double delta) {
    if (!animating()) {
        steps_.reset();
        return;
    }
    const int steps = std::min(steps_.take(delta), MaxStepsPerFrame);
    if (steps == 0) return;
    const std::vector<AchievementRow> before = rows;
    for (int i = 0; i < steps && animating(); ++i) {
        if (flag) growStep(GrowthPerSecond * platform::FrameLoop::FrameSeconds);
        if (secondFlag) replayStep(ReplayPerSecond * platform::FrameLoop::FrameSeconds);
    }
    // Announce the stretch of rows whose gauges moved.
    size_t first = rows.size(), last = 0;
    for (size_t i = 0; i < rows.size(); ++i)
        if (!(rows[i] == before[i])) {
            first = std::min(first, i);
            last = i;
        }
    if (first < rows.size()) changes.changedRows(first, last - first + 1);
}

WorkWithAchievements::PanelLayout WorkWithAchievements::panelLayout() const {
    PanelLayout l;
    const platform::Device::Screen screen =
        canvas_.platform.device ? canvas_.platform.device->screen() : platform::Device::Screen{};
    const int32_t h = screen.height;
    l.width = screen.width;
    l.height = h - 161;
    if (content == Content::NoConnection)
        l.y = {h / 6, h / 6 - 210, h / 6 - 255, -(h / 4)};
    else if (content == Content::NoAchievements)
        l.y = {h / 6 - 50, h / 6 - 170};
    return l;
}

}  // namespace parlevo::statistic
