// The window as the player sees it: the bundled story is played on the simulated clock, the window
// is grabbed, and the pixels of the background, the bubbles and the answer buttons are checked
// against the colours of each mode. The grabs stay in the build folder (artefacts/) to be looked at.
#include <QDir>
#include <QImage>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>
#include <random>

#include "GameHost.h"
#include "driver/CsGlobals.h"
#include "driver/StoredMessage.h"
#include "settings/ColourModes.h"
#include "platform/DateTime.h"
#include "support/TestPlatform.h"

namespace parlevo::app {
namespace {

using driver::CsGlobals;

QString artefacts() {
    const QString dir = qEnvironmentVariable("PARLEVO_ARTEFACTS", QDir::tempPath() + QStringLiteral("/parlevo-artefacts"));
    QDir().mkpath(dir);
    return dir;
}

class Window {
public:
    explicit Window(int mode) {
        HostOptions o;
        o.assets = testing::sourceDir() / "assets";
        o.data = data.path();
        o.simulatedStartTicks = platform::DateTime::fromLocal(2024, 3, 15, 19, 0, 0).ticks();
        host = std::make_unique<GameHost>(o);
        host->start();
        CsGlobals::mode = static_cast<CsGlobals::Mode>(mode);
        host->applyMode();
        host->exposeTo(engine);
        engine.rootContext()->setContextProperty(QStringLiteral("lifecycle"), nullptr);
        engine.setInitialProperties({{QStringLiteral("width"), 432}, {QStringLiteral("height"), 768}});
        engine.load(QUrl(QStringLiteral("qrc:/qml/Main.qml")));
        window = qobject_cast<QQuickWindow*>(engine.rootObjects().value(0));
        if (window) host->setWindow(window);
    }
    // Plays on, answering with a seeded draw, until that many answers are given.
    void playUntilAnswered(int answers) {
        std::mt19937 draw(7);
        for (int step = 0; step < 20000 && answers > 0; ++step) {
            host->advance(5);
            for (const auto& [dialog, byThread] : CsGlobals::allCurrentChoices) {
                if (byThread.empty() || byThread.begin()->second.empty()) continue;
                host->openRow(dialog);
                host->answer(static_cast<int>(draw() % byThread.begin()->second.size()));
                host->back();
                host->advance(1);
                --answers;
                break;
            }
        }
    }
    QImage grab(const QString& name) {
        QTest::qWait(350);  // the slide of the conversation screen
        QImage shot = window->grabWindow();
        shot.save(artefacts() + QLatin1Char('/') + name + QStringLiteral(".png"));
        return shot;
    }

    testing::TempDir data;
    std::unique_ptr<GameHost> host;
    QQmlApplicationEngine engine;
    QQuickWindow* window = nullptr;
};

// The colour of the pixel a little inside the left edge of an item, halfway down.
QColor insideLeft(const QImage& shot, const QQuickItem* item) {
    const QPointF p = item->mapToScene(QPointF(5, item->height() / 2));
    return shot.pixelColor(static_cast<int>(p.x()), static_cast<int>(p.y()));
}

QColor rgb(settings::Rgba c) { return QColor(c.r, c.g, c.b); }

// The first visible item of that name in the visual tree, depth first.
QQuickItem* firstNamed(QQuickItem* root, const QString& name) {
    for (QQuickItem* item : root->childItems()) {
        if (!item->isVisible()) continue;
        if (item->objectName() == name && item->height() > 0) return item;
        if (QQuickItem* found = firstNamed(item, name)) return found;
    }
    return nullptr;
}
QQuickItem* firstNamed(QQuickWindow* w, const QString& name) { return firstNamed(w->contentItem(), name); }

// Items of that name wholly inside the window, in the visual tree's order.
void collect(QQuickItem* root, const QString& name, const QRectF& inside, std::vector<QQuickItem*>& out) {
    for (QQuickItem* item : root->childItems()) {
        if (!item->isVisible()) continue;
        const QRectF r = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
        if (item->objectName() == name && r.height() > 0 && inside.contains(r)) out.push_back(item);
        collect(item, name, inside, out);
    }
}
QQuickItem* shownNamed(QQuickWindow* w, const QString& name) {
    QQuickItem* history = firstNamed(w, QStringLiteral("history"));
    const QRectF view = history ? history->mapRectToScene(QRectF(0, 0, history->width(), history->height()))
                                : QRectF(0, 0, w->width(), w->height());
    std::vector<QQuickItem*> found;
    collect(w->contentItem(), name, view, found);
    return found.empty() ? nullptr : found.back();
}

int32_t firstOffered() {
    for (const auto& [dialog, byThread] : CsGlobals::allCurrentChoices)
        if (!byThread.empty() && !byThread.begin()->second.empty()) return dialog;
    return -1;
}

// The conversation with the first choice of the story: background, a received bubble and an answer
// button, then the sent answer, each in the colour its mode gives it.
TEST(Rendering, BubblesButtonsAndBackgroundTakeTheColoursOfTheirMode) {
    for (int m = 0; m < 3; ++m) {
        SCOPED_TRACE("mode " + std::to_string(m));
        const auto mode = static_cast<settings::Mode>(m);
        Window w(m);
        ASSERT_NE(w.window, nullptr);
        for (int i = 0; i < 400 && firstOffered() < 0; ++i) w.host->advance(5);
        const int32_t dialog = firstOffered();
        ASSERT_GE(dialog, 0);
        w.host->openRow(dialog);
        QImage shot = w.grab(QStringLiteral("choice-mode") + QString::number(m));

        const auto& frame = settings::modeColours(mode).frame;
        QQuickItem* history = firstNamed(w.window, QStringLiteral("history"));
        ASSERT_NE(history, nullptr);
        // The left margin of the history, beside the received bubbles.
        const QPointF margin = history->mapToScene(QPointF(3, history->height() / 2));
        EXPECT_EQ(shot.pixelColor(margin.toPoint()).name(), rgb(frame.content).name());
        EXPECT_EQ(shot.pixelColor(w.window->width() / 2, 3).name(), rgb(frame.bars).name()) << "the header";

        QQuickItem* received = shownNamed(w.window, QStringLiteral("bubble-received"));
        ASSERT_NE(received, nullptr);
        EXPECT_EQ(insideLeft(shot, received).name(), rgb(settings::lookFor("Received", mode).background).name());
        std::vector<QQuickItem*> buttons;
        collect(w.window->contentItem(), QStringLiteral("answerButton"), QRectF(0, 0, w.window->width(), w.window->height()), buttons);
        QQuickItem* answer = buttons.empty() ? nullptr : buttons.front();
        ASSERT_NE(answer, nullptr);
        EXPECT_EQ(insideLeft(shot, answer).name(), rgb(settings::lookFor("answer", mode).background).name());

        w.host->answer(0);
        shot = w.grab(QStringLiteral("answered-mode") + QString::number(m));
        QQuickItem* sent = shownNamed(w.window, QStringLiteral("bubble-sent"));
        ASSERT_NE(sent, nullptr);
        EXPECT_EQ(insideLeft(shot, sent).name(), rgb(settings::lookFor("Sent", mode).background).name());
        EXPECT_NE(rgb(settings::lookFor("Sent", mode).background), rgb(settings::lookFor("Received", mode).background));
    }
}

// The group chat as the story fills it: coloured names, round avatars, a picture and a voice
// message of a participant, and the player's own answer as an ordinary sent bubble.
TEST(Rendering, GroupChatShowsItsParticipantsWithAvatars) {
    for (int m = 0; m < 3; ++m) {
        SCOPED_TRACE("mode " + std::to_string(m));
        Window w(m);
        ASSERT_NE(w.window, nullptr);
        const auto now = platform::DateTime::fromLocal(2024, 3, 15, 19, 0, 30);
        CsGlobals::StoreMessage(9, driver::storedGroupLine("DEVO", " — Кто здесь?"), now);
        CsGlobals::StoreMessage(9, driver::storedGroupLine("VaruR0e", " — Свои. Ссылку скинь: https://example.org/a"), now);
        CsGlobals::StoreMessage(9, driver::storedMedia("images\\envelope.png, image", "DEVO"), now);
        CsGlobals::StoreMessage(9, driver::storedMedia("sounds\\devo_warning.ogg, image", "VaruR0e"), now);
        CsGlobals::StoreMessage(9, driver::storedSent("Я с вами"), now);
        w.host->applyMode();  // the list takes the new dialog in
        w.host->openRow(9);
        w.host->advance(0.5);
        const QImage shot = w.grab(QStringLiteral("group-mode") + QString::number(m));
        for (const char* kind : {"bubble-groupText", "bubble-sent"})
            EXPECT_NE(shownNamed(w.window, QString::fromLatin1(kind)), nullptr) << kind;
        // The name tags come out in their own colours.
        std::vector<QQuickItem*> lines;
        collect(w.window->contentItem(), QStringLiteral("bubble-groupText"), QRectF(0, 0, w.window->width(), w.window->height()), lines);
        ASSERT_EQ(lines.size(), 2u);
        QQuickItem* line = lines.front();
        bool red = false;
        for (int y = 0; y < static_cast<int>(line->height()) && !red; ++y)
            for (int x = 0; x < static_cast<int>(line->width()) && !red; ++x) {
                const QPointF p = line->mapToScene(QPointF(x, y));
                const QColor c = shot.pixelColor(p.toPoint());
                red = c.red() > 140 && c.green() < 70 && c.blue() < 70;
            }
        EXPECT_TRUE(red) << "DEVO's name in #B22222";

        // The participant's picture opens in the viewer over everything; a double tap zooms it.
        auto* bubbles = qobject_cast<QAbstractItemModel*>(w.host->bubbles());
        int picture = -1;
        for (int i = 0; i < bubbles->rowCount(); ++i)
            if (bubbles->index(i, 0).data(Qt::UserRole + 1).toString() == QStringLiteral("groupImage")) picture = i;
        ASSERT_GE(picture, 0);
        w.host->tapBubble(picture);
        ASSERT_TRUE(w.host->viewerOpen());
        w.grab(QStringLiteral("viewer-mode") + QString::number(m));
        w.host->viewerTouchBegan(216, 384, 2);
        w.host->viewerTouchEnded(216, 384);
        EXPECT_GT(w.host->viewer().value(QStringLiteral("scale")).toDouble(), 1.0);
        w.grab(QStringLiteral("viewer-zoomed-mode") + QString::number(m));
        w.host->stepBack();
        EXPECT_FALSE(w.host->viewerOpen()) << "Escape closes the viewer first";
        EXPECT_EQ(w.host->currentDialog(), 9);
    }
}

TEST(Rendering, ShotsOfEveryMode) {
    for (int mode = 0; mode < 3; ++mode) {
        Window w(mode);
        ASSERT_NE(w.window, nullptr);
        w.playUntilAnswered(qEnvironmentVariableIntValue("PARLEVO_SHOT_ANSWERS") > 0 ? qEnvironmentVariableIntValue("PARLEVO_SHOT_ANSWERS") : 12);
        const QString m = QString::number(mode);
        w.grab(QStringLiteral("list-mode") + m);
        for (int32_t dialog : CsGlobals::allDialogs) {
            w.host->openRow(dialog);
            w.host->advance(0.5);
            w.grab(QStringLiteral("dialog") + QString::number(dialog) + QStringLiteral("-mode") + m);
            w.host->back();
            w.host->advance(0.5);
        }
    }
}

}  // namespace
}  // namespace parlevo::app
