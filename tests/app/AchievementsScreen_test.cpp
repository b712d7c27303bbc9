// The achievements screen as the player sees it in each colour mode: the bundled story is played on
// the simulated clock until an achievement unlocks, with a statistics server that answers the share
// download, or with none. The grabs stay in the build folder (artefacts/) to be looked at.
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <set>

#include <cmath>
#include <memory>
#include <random>

#include "GameHost.h"
#include "GameWindow.h"
#include "models/PanelBadge.h"
#include "driver/CsGlobals.h"
#include "platform/DateTime.h"
#include "platform/Http.h"
#include "settings/ColourModes.h"
#include "support/TestPlatform.h"
#include "theme/Theme.h"

namespace parlevo::app {
namespace {

using driver::CsGlobals;

using namespace testwindow;

// The window with the statistics server answering the share download, or with none.
class Window : public GameWindow {
public:
    Window(int mode, bool serverAnswers)
        : GameWindow(mode, [serverAnswers](HostOptions& o) {
              if (serverAnswers) answerShares(o);
          }) {}
    // Plays on until an achievement unlocks and the indicator in the dialog list shows it (from the
    // next delivered event on).
    bool playUntilUnlocked() {
        return playUntil([this] { return host->theme().newAchievements() && host->badge()->starOpacity() > 0; }, 11);
    }
};

QColor at(const QImage& shot, const QQuickItem* item, QPointF local) {
    return shot.pixelColor(item->mapToScene(local).toPoint());
}

// A point on the middle of the gauge's ring, `turn` of the way round clockwise from the top.
QPointF onRing(const QQuickItem* gauge, double turn) {
    const double ring = std::max(3.0, gauge->width() * 0.12);
    const double radius = (gauge->width() - ring) / 2;
    const double angle = turn * 2 * M_PI;
    return {gauge->width() / 2 + radius * std::sin(angle), gauge->height() / 2 - radius * std::cos(angle)};
}

// Rows with the shares downloaded: frame, row and gauge in their mode's colours; the gauge grows
// to its share and no further; the sentence names the share.
TEST(AchievementsScreen, RowsAndGaugesTakeTheColoursOfTheirMode) {
    for (int m = 0; m < 3; ++m) {
        SCOPED_TRACE("mode " + std::to_string(m));
        const auto mode = static_cast<settings::Mode>(m);
        Window w(m, true);
        ASSERT_NE(w.window, nullptr);
        ASSERT_TRUE(w.playUntilUnlocked());
        EXPECT_GT(w.host->badge()->starOpacity(), 0) << "the new-achievement indicator is up";
        w.grab(QStringLiteral("achievements-indicator-mode") + QString::number(m));

        w.host->list()->openAchievements();
        EXPECT_EQ(w.host->currentDialog(), -3);
        w.host->advance(0.2);
        const QImage growing = w.grab(QStringLiteral("achievements-growing-mode") + QString::number(m));
        w.host->advance(2.5);
        const QImage shot = w.grab(QStringLiteral("achievements-mode") + QString::number(m));
        EXPECT_FALSE(w.host->theme().newAchievements()) << "opening with shares acknowledges them";

        const auto& frame = settings::modeColours(mode).frame;
        const auto& look = settings::lookFor("achive", mode);
        EXPECT_EQ(shot.pixelColor(w.window->width() / 2, 3).name(), rgb(frame.bars).name()) << "the header";
        EXPECT_EQ(shot.pixelColor(w.window->width() / 2, w.window->height() - 5).name(), rgb(frame.content).name());

        QQuickItem* row = firstNamed(w.window, QStringLiteral("achievementRow"));
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(at(shot, row, QPointF(row->width() - 4, 4)).name(), rgb(look.background).name());
        QQuickItem* sentence = firstNamed(row, QStringLiteral("agreement"));
        ASSERT_NE(sentence, nullptr);
        const QString text = sentence->property("text").toString();
        EXPECT_TRUE(text.startsWith(QStringLiteral("С вами согласны "))) << text.toStdString();
        EXPECT_TRUE(text.endsWith(QStringLiteral("% игроков."))) << text.toStdString();
        const double share = text.mid(16).section(QLatin1Char('%'), 0, 0).toDouble() / 100;
        ASSERT_GT(share, 0.05);
        ASSERT_LT(share, 0.95);

        QQuickItem* gauge = firstNamed(row, QStringLiteral("gauge"));
        ASSERT_NE(gauge, nullptr);
        EXPECT_EQ(at(shot, gauge, onRing(gauge, 0.02)).name(), rgb(look.accent).name()) << "filled at the start";
        EXPECT_EQ(at(shot, gauge, onRing(gauge, share - 0.03)).name(), rgb(look.accent).name()) << "filled to its share";
        EXPECT_EQ(at(shot, gauge, onRing(gauge, share + 0.03)).name(), rgb(look.track).name()) << "no further";
        EXPECT_EQ(at(growing, gauge, onRing(gauge, 0.5 * 0.2 + 0.03)).name(), rgb(look.track).name())
            << "a fifth of a second in, the gauge has grown a tenth";

        // Back to the list: the indicator is gone.
        w.host->stepBack();
        EXPECT_EQ(w.host->currentDialog(), -1);
        EXPECT_EQ(w.host->badge()->starOpacity(), 0);
    }
}

// No statistics server: the no-connection panel with its button, in its mode's colours; the
// indicator stays. Before any unlock: the no-achievements panel.
TEST(AchievementsScreen, PanelsTakeTheColoursOfTheirMode) {
    for (int m = 0; m < 3; ++m) {
        SCOPED_TRACE("mode " + std::to_string(m));
        const auto mode = static_cast<settings::Mode>(m);
        Window w(m, false);
        ASSERT_NE(w.window, nullptr);

        w.host->list()->openAchievements();
        QImage shot = w.grab(QStringLiteral("achievements-none-mode") + QString::number(m));
        QQuickItem* none = firstNamed(w.window, QStringLiteral("noAchievementsPanel"));
        ASSERT_NE(none, nullptr);
        EXPECT_EQ(at(shot, none, QPointF(4, none->height() / 2)).name(),
                  rgb(settings::lookFor("ErrorNotAchive", mode).background).name());
        QQuickItem* text = firstNamed(none, QStringLiteral("panelText"));
        ASSERT_NE(text, nullptr);
        EXPECT_GT(text->y(), none->height() / 2 - 10) << "the text sits under the picture";
        w.host->stepBack();

        ASSERT_TRUE(w.playUntilUnlocked());
        w.host->list()->openAchievements();
        shot = w.grab(QStringLiteral("achievements-offline-mode") + QString::number(m));
        QQuickItem* panel = firstNamed(w.window, QStringLiteral("noConnectionPanel"));
        ASSERT_NE(panel, nullptr);
        EXPECT_EQ(firstNamed(w.window, QStringLiteral("achievementRow")), nullptr);
        const auto& look = settings::lookFor("ErrorNotConnect", mode);
        EXPECT_EQ(at(shot, panel, QPointF(4, panel->height() / 2)).name(), rgb(look.background).name());
        QQuickItem* button = firstNamed(panel, QStringLiteral("updateButton"));
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(at(shot, button, QPointF(8 + button->height() / 2, button->height() / 2)).name(), rgb(look.accent).name());
        // The badge on the back arrow is gold while the achievements are not acknowledged.
        EXPECT_TRUE(w.host->theme().newAchievements());
        EXPECT_TRUE(w.host->badge()->shown());
        EXPECT_TRUE(w.host->badge()->icon().contains(QStringLiteral("goldCircle")));
        // The panel's texts and its button stay whole and apart at every window and font size.
        for (const QSize size : {QSize(360, 640), QSize(432, 768), QSize(1280, 800)})
            for (const float font : {0.85f, 1.0f, 1.15f}) {
                w.window->resize(size);
                CsGlobals::FontCoefficient = font;
                w.host->applyMode();
                w.grab(QStringLiteral("achievements-offline-m%1-%2x%3-f%4").arg(m).arg(size.width()).arg(size.height()).arg(static_cast<int>(font * 100)));
                for (const std::string& p : layoutProblems(w.window))
                    ADD_FAILURE() << size.width() << "x" << size.height() << ", font " << font << ": " << p;
                QQuickItem* update = firstNamed(w.window, QStringLiteral("updateButton"));
                ASSERT_NE(update, nullptr);
                for (QQuickItem* t : shown(w.window, QStringLiteral("panelText")))
                    EXPECT_LE(t->mapToScene(QPointF(0, t->height())).y(), update->mapToScene(QPointF(0, 0)).y());
            }
        w.host->stepBack();
        EXPECT_GT(w.host->badge()->starOpacity(), 0) << "the indicator stays after the no-connection panel";
    }
}

// The glow behind the cup pulses in a few steps of opacity, so the window is drawn again a dozen
// times a second rather than sixty; while the list is out of sight it holds still and draws nothing.
TEST(AchievementsScreen, TheNewAchievementGlowPulsesInStepsAndHoldsWhileTheListIsHidden) {
    Window w(0, false);
    ASSERT_NE(w.window, nullptr);
    ASSERT_TRUE(w.playUntilUnlocked());
    w.grab(QStringLiteral("glow-list"));
    QQuickItem* glow = firstNamed(w.window, QStringLiteral("achievementGlow"));
    ASSERT_NE(glow, nullptr);
    const auto pulse = [&](double seconds, std::set<double>& seen, std::set<double>& drawn) {
        QSignalSpy steps(w.host->badge(), &PanelBadge::starChanged);
        for (int frame = 0; frame < static_cast<int>(seconds * 60); ++frame) {
            w.host->advance(1.0 / 60);
            seen.insert(w.host->badge()->starOpacity());
            drawn.insert(glow->opacity());
        }
        return static_cast<int>(steps.count());
    };
    std::set<double> seen, drawn;
    // Two whole pulses (50 to 255 and back in steps of 4 at 60 a second: about 1.7 s each).
    const int changes = pulse(3.5, seen, drawn);
    EXPECT_GE(seen.size(), 6u) << "it pulses";
    for (const double v : seen) EXPECT_NEAR(v * PanelBadge::StarSteps, std::round(v * PanelBadge::StarSteps), 1e-9) << v;
    EXPECT_LE(changes, 2 * 2 * PanelBadge::StarSteps + 2) << "one change per step, not per frame";
    EXPECT_EQ(drawn, seen) << "the glow shows the pulse on the list";

    w.host->list()->openRow(testwindow::firstOffered() >= 0 ? testwindow::firstOffered() : 1);
    w.host->advance(0.5);
    w.grab(QStringLiteral("glow-conversation"));  // the conversation slid in
    ASSERT_FALSE(firstNamed(w.window, QStringLiteral("achievementGlow"))) << "the list is out of sight";
    std::set<double> hiddenSeen, hiddenDrawn;
    pulse(2, hiddenSeen, hiddenDrawn);
    ASSERT_GE(hiddenSeen.size(), 2u) << "the pulse goes on behind the conversation";
    EXPECT_EQ(hiddenDrawn, (std::set<double>{1.0})) << "nothing in the hidden list changes";
}

}  // namespace
}  // namespace parlevo::app
