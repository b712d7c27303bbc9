// Every screen of the real game, in every colour mode, at every font size and at phone and desktop
// window sizes: no text of the window is cut (truncated, or taller than its item) outside the rows
// meant to be one elided line, none is covered by another text, and none spills out of the
// coloured box it sits in. Problems name the screen, the text and where it was.
#include <QQuickItem>
#include <QQuickWindow>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GameWindow.h"
#include "driver/CsGlobals.h"
#include "driver/StoredMessage.h"
#include "models/ConversationScreen.h"
#include "models/DialogRowsModel.h"
#include "platform/DateTime.h"
#include "theme/Theme.h"

namespace parlevo::app {
namespace {

using driver::CsGlobals;
using testwindow::GameWindow;

// Qt's values of the Text properties read below.
constexpr int ElideNone = 3;
constexpr int NoWrap = 0;
constexpr int AlignRight = 0x2;
constexpr int AlignHCenter = 0x4;
constexpr int AlignBottom = 0x40;
constexpr int AlignVCenter = 0x80;

struct Drawn {
    QQuickItem* item;
    QRectF painted;  // where its glyphs are, in the window
    QRectF seen;     // the part of that not clipped away
};

std::string describe(const QQuickItem* t, const QRectF& r) {
    return "\"" + t->property("text").toString().left(40).toStdString() + "\" (" + t->objectName().toStdString() +
           ") at " + std::to_string(static_cast<int>(r.x())) + "," + std::to_string(static_cast<int>(r.y())) + " " +
           std::to_string(static_cast<int>(r.width())) + "x" + std::to_string(static_cast<int>(r.height()));
}

// A text whose QML says it is meant to end in an ellipsis when it is too long (the list's preview,
// the header's status line); every other text must show all it holds.
bool elidesByDesign(const QQuickItem* t) {
    return t->property("elidesByDesign").toBool() && t->property("elide").toInt() != ElideNone;
}

QRectF paintedRect(const QQuickItem* t) {
    const double cw = std::min(t->property("contentWidth").toDouble(), elidesByDesign(t) ? t->width() : 1e9);
    const double ch = t->property("contentHeight").toDouble();
    const int h = t->property("effectiveHorizontalAlignment").toInt();
    const int v = t->property("verticalAlignment").toInt();
    const double x = (h & AlignRight) ? t->width() - cw : (h & AlignHCenter) ? (t->width() - cw) / 2 : 0;
    const double y = (v & AlignBottom) ? t->height() - ch : (v & AlignVCenter) ? (t->height() - ch) / 2 : 0;
    return t->mapRectToScene(QRectF(x, y, cw, ch));
}

bool isText(const QQuickItem* item) { return item->inherits("QQuickText"); }

// The nearest ancestor that draws a box of its own colour.
const QQuickItem* box(const QQuickItem* t) {
    for (const QQuickItem* p = t->parentItem(); p; p = p->parentItem())
        if (p->inherits("QQuickRectangle") && p->width() > 0 && p->height() > 0 &&
            p->property("color").value<QColor>().alpha() > 0)
            return p;
    return nullptr;
}

void collect(QQuickItem* item, QRectF visible, double opacity, std::vector<Drawn>& out) {
    if (!item->isVisible()) return;
    opacity *= item->opacity();
    if (opacity < 0.05) return;
    if (item->clip()) visible = visible.intersected(item->mapRectToScene(QRectF(0, 0, item->width(), item->height())));
    if (visible.isEmpty()) return;
    if (isText(item) && !item->property("text").toString().trimmed().isEmpty()) {
        const QRectF painted = paintedRect(item);
        out.push_back({item, painted, painted.intersected(visible)});
    }
    for (QQuickItem* child : item->childItems()) collect(child, visible, opacity, out);
}

bool ancestorOf(const QQuickItem* a, const QQuickItem* b) {
    for (const QQuickItem* p = b->parentItem(); p; p = p->parentItem())
        if (p == a) return true;
    return false;
}

std::vector<std::string> problems(QQuickWindow* window) {
    std::vector<Drawn> texts;
    collect(window->contentItem(), QRectF(0, 0, window->width(), window->height()), 1.0, texts);
    std::vector<std::string> out;
    for (const Drawn& d : texts) {
        if (d.seen.isEmpty()) continue;
        const QQuickItem* t = d.item;
        if (!elidesByDesign(t)) {
            if (t->property("truncated").toBool()) out.push_back("cut: " + describe(t, d.painted));
            else if (t->property("contentHeight").toDouble() > t->height() + 1)
                out.push_back("taller than its item (" + std::to_string(static_cast<int>(t->height())) + "): " + describe(t, d.painted));
            else if (t->property("wrapMode").toInt() != NoWrap && t->property("contentWidth").toDouble() > t->width() + 1)
                out.push_back("wider than its item: " + describe(t, d.painted));
        }
        if (const QQuickItem* b = box(t)) {
            const QRectF r = b->mapRectToScene(QRectF(0, 0, b->width(), b->height())).adjusted(-1, -1, 1, 1);
            if (!r.contains(d.painted)) out.push_back("out of its box (" + b->objectName().toStdString() + "): " + describe(t, d.painted));
        }
    }
    for (size_t i = 0; i < texts.size(); ++i)
        for (size_t j = i + 1; j < texts.size(); ++j) {
            const QRectF both = texts[i].seen.intersected(texts[j].seen);
            if (both.width() > 2 && both.height() > 2 && !ancestorOf(texts[i].item, texts[j].item) &&
                !ancestorOf(texts[j].item, texts[i].item))
                out.push_back("overlap: " + describe(texts[i].item, texts[i].painted) + " and " +
                              describe(texts[j].item, texts[j].painted));
        }
    return out;
}

struct WindowSize {
    int width;
    int height;
};

TEST(Layout, NoTextIsCutOrCoveredOnAnyScreenInAnyModeFontOrWindowSize) {
    const WindowSize sizes[] = {{360, 640}, {432, 768}, {1280, 800}, {1600, 1000}};
    const float fonts[] = {0.85f, 1.0f, 1.15f};
    for (int mode = 0; mode < 3; ++mode) {
        GameWindow w(mode, testwindow::answerShares);
        ASSERT_NE(w.window, nullptr) << w.qmlWarnings.join(QLatin1Char('\n')).toStdString();
        // Far enough for achievements, answers on offer and a history in several chats.
        ASSERT_TRUE(w.playUntil([&] { return w.host->theme().newAchievements() && testwindow::firstOffered() >= 0; }, 11));
        // The group chat with long lines of both participants and a link.
        const auto now = platform::DateTime::fromLocal(2024, 3, 15, 19, 0, 30);
        CsGlobals::StoreMessage(9, driver::storedGroupLine("DEVO", " — Проверь почту, там всё, что мы нашли про старый дом на окраине."), now);
        CsGlobals::StoreMessage(9, driver::storedGroupLine("VaruR0e", " — Ссылку скинь: https://example.org/a/very/long/address"), now);
        CsGlobals::StoreMessage(9, driver::storedSent("Хорошо, сейчас посмотрю и отвечу вам обоим"), now);
        const int32_t offered = testwindow::firstOffered();
        for (const WindowSize size : sizes) {
            w.window->resize(size.width, size.height);
            for (const float font : fonts) {
                CsGlobals::FontCoefficient = font;
                w.host->applyMode();
                const std::string where = "mode " + std::to_string(mode) + ", " + std::to_string(size.width) + "x" +
                                          std::to_string(size.height) + ", font " + std::to_string(font) + ": ";
                const QString shot = QStringLiteral("layout-m%1-%2x%3-f%4-").arg(mode).arg(size.width).arg(size.height).arg(static_cast<int>(font * 100));
                const auto check = [&](const char* screen) {
                    w.grab(shot + QString::fromLatin1(screen));
                    for (const std::string& p : problems(w.window)) ADD_FAILURE() << where << screen << ": " << p;
                };
                check("list");
                for (const int32_t dialog : {offered, int32_t{9}}) {
                    w.host->list()->openRow(dialog);
                    w.host->advance(0.5);
                    check(dialog == 9 ? "group" : "answers");
                    w.host->conversation()->back();
                    w.host->advance(0.5);
                }
                w.host->list()->openSettings();
                check("settings");
                w.host->stepBack();
                w.host->list()->openAchievements();
                w.host->advance(1);
                check("achievements");
                w.host->stepBack();
            }
        }
        EXPECT_TRUE(w.qmlWarnings.isEmpty()) << w.qmlWarnings.join(QLatin1Char('\n')).toStdString();
    }
}

}  // namespace
}  // namespace parlevo::app
