// The window as the player sees it: the bundled story is played on the simulated clock, the window
// is grabbed, and the pixels of the background, the bubbles and the answer buttons are checked
// against the colours of each mode. The grabs stay in the build folder (artefacts/) to be looked at.
#include <QAbstractItemModel>
#include <QFont>
#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>
#include <gtest/gtest.h>

#include <memory>

#include "GameHost.h"
#include "GameWindow.h"
#include "models/BubblesModel.h"
#include "driver/CsGlobals.h"
#include "driver/StoredMessage.h"
#include "settings/ColourModes.h"
#include "platform/DateTime.h"
#include "support/TestPlatform.h"

namespace parlevo::app {
namespace {

using driver::CsGlobals;

using namespace testwindow;
using Window = GameWindow;

// The last bubble of that name wholly inside the history view.
QQuickItem* shownNamed(QQuickWindow* w, const QString& name) {
    QQuickItem* history = firstNamed(w, QStringLiteral("history"));
    const QRectF view = history ? history->mapRectToScene(QRectF(0, 0, history->width(), history->height())) : QRectF();
    const auto found = shown(w, name, view);
    return found.empty() ? nullptr : found.back();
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
        w.host->list()->openRow(dialog);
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
        const auto buttons = shown(w.window, QStringLiteral("answerButton"));
        QQuickItem* answer = buttons.empty() ? nullptr : buttons.front();
        ASSERT_NE(answer, nullptr);
        EXPECT_EQ(insideLeft(shot, answer).name(), rgb(settings::lookFor("answer", mode).background).name());

        w.host->conversation()->answer(0);
        shot = w.grab(QStringLiteral("answered-mode") + QString::number(m));
        QQuickItem* sent = shownNamed(w.window, QStringLiteral("bubble-sent"));
        ASSERT_NE(sent, nullptr);
        EXPECT_EQ(insideLeft(shot, sent).name(), rgb(settings::lookFor("Sent", mode).background).name());
        EXPECT_NE(rgb(settings::lookFor("Sent", mode).background), rgb(settings::lookFor("Received", mode).background));
    }
}

// A conversation open while its answers arrive: the buttons take their room at the bottom and the
// newest message stays in view above them.
TEST(Rendering, AnswersArrivingInAnOpenConversationLeaveTheNewestMessageInView) {
    Window w(0);
    ASSERT_NE(w.window, nullptr);
    for (int i = 0; i < 400 && CsGlobals::allDialogs.empty(); ++i) w.host->advance(1);
    ASSERT_FALSE(CsGlobals::allDialogs.empty());
    const int32_t dialog = CsGlobals::allDialogs.front();
    w.host->list()->openRow(dialog);
    w.grab(QStringLiteral("before-answers"));
    for (int i = 0; i < 2000 && firstOffered() < 0; ++i) w.host->advance(1);
    ASSERT_EQ(firstOffered(), dialog);
    w.grab(QStringLiteral("answers-arrived"));
    QQuickItem* history = firstNamed(w.window, QStringLiteral("history"));
    ASSERT_NE(history, nullptr);
    ASSERT_FALSE(shown(w.window, QStringLiteral("answerButton")).empty());
    EXPECT_TRUE(history->property("atYEnd").toBool()) << "the newest message is hidden behind the answers";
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
        w.host->list()->openRow(9);
        w.host->advance(0.5);
        const QImage shot = w.grab(QStringLiteral("group-mode") + QString::number(m));
        for (const char* kind : {"bubble-groupText", "bubble-sent"})
            EXPECT_NE(shownNamed(w.window, QString::fromLatin1(kind)), nullptr) << kind;
        // The name tags come out in their own colours, in a tint that reads on the mode's bubble.
        const auto lines = shown(w.window, QStringLiteral("bubble-groupText"));
        ASSERT_EQ(lines.size(), 2u);
        QQuickItem* line = lines.front();
        auto* rows = qobject_cast<QAbstractItemModel*>(w.host->conversation()->bubbles());
        QString bubbleTemplate;
        for (int i = 0; i < rows->rowCount() && bubbleTemplate.isEmpty(); ++i)
            if (rows->index(i, 0).data(BubblesModel::Kind).toString() == QStringLiteral("groupText"))
                bubbleTemplate = rows->index(i, 0).data(BubblesModel::TemplateName).toString();
        const settings::Rgba background = settings::lookFor(bubbleTemplate.toStdString()).background;
        const settings::Rgba name = settings::legibleOn({0xB2, 0x22, 0x22}, background);
        if (m != 0) {
            EXPECT_GE(settings::contrastRatio(name, background), 4.5);
        } else {
            EXPECT_EQ(name, (settings::Rgba{0xB2, 0x22, 0x22})) << "the light mode keeps the story's colour";
        }
        bool red = false;
        for (int y = 0; y < static_cast<int>(line->height()) && !red; ++y)
            for (int x = 0; x < static_cast<int>(line->width()) && !red; ++x) {
                const QPointF p = line->mapToScene(QPointF(x, y));
                const QColor c = shot.pixelColor(p.toPoint());
                red = std::abs(c.red() - name.r) < 24 && std::abs(c.green() - name.g) < 24 && std::abs(c.blue() - name.b) < 24;
            }
        EXPECT_TRUE(red) << "DEVO's name in a tint of #B22222";

        // The participant's picture opens in the viewer over everything; a double tap zooms it.
        auto* bubbles = qobject_cast<QAbstractItemModel*>(w.host->conversation()->bubbles());
        int picture = -1;
        for (int i = 0; i < bubbles->rowCount(); ++i)
            if (bubbles->index(i, 0).data(Qt::UserRole + 1).toString() == QStringLiteral("groupImage")) picture = i;
        ASSERT_GE(picture, 0);
        w.host->conversation()->tapBubble(picture);
        ASSERT_TRUE(w.host->viewer()->open());
        w.grab(QStringLiteral("viewer-mode") + QString::number(m));
        w.host->viewer()->touchBegan(216, 384, 2);
        w.host->viewer()->touchEnded(216, 384);
        EXPECT_GT(w.host->viewer()->shown().value(QStringLiteral("scale")).toDouble(), 1.0);
        w.grab(QStringLiteral("viewer-zoomed-mode") + QString::number(m));
        w.host->stepBack();
        EXPECT_FALSE(w.host->viewer()->open()) << "Escape closes the viewer first";
        EXPECT_EQ(w.host->currentDialog(), 9);
    }
}

// The texts a bubble shows (its visible text items).
std::vector<QQuickItem*> textsOf(QQuickItem* bubble) {
    std::vector<QQuickItem*> out;
    for (QQuickItem* child : bubble->childItems())
        if (child->isVisible() && child->inherits("QQuickText")) out.push_back(child);
    return out;
}

// A link bubble underlines its address; in the group chat the sender's name before it is not.
TEST(Rendering, ALinkUnderlinesItsAddressButNotTheSendersName) {
    Window w(1);
    ASSERT_NE(w.window, nullptr);
    const auto now = platform::DateTime::fromLocal(2024, 3, 15, 19, 0, 30);
    CsGlobals::StoreMessage(9, driver::storedGroupLine("VaruR0e", "   https://example.org/a"), now);
    CsGlobals::StoreMessage(2, "https://example.org/b", now);
    w.host->applyMode();
    struct Case {
        int dialog;
        const char* bubble;
        bool wholeUnderlined;
        const char* underlinedPart;  // marked in the text, or empty
    };
    for (const Case c : {Case{9, "bubble-groupLink", false, "<u>https://example.org/a</u>"},
                         Case{2, "bubble-link", true, ""}}) {
        SCOPED_TRACE(c.bubble);
        w.host->list()->openRow(c.dialog);
        w.host->advance(0.5);
        w.grab(QStringLiteral("link-") + QString::fromLatin1(c.bubble));  // drawn and laid out
        const auto bubbles = shown(w.window, QString::fromLatin1(c.bubble));
        ASSERT_EQ(bubbles.size(), 1u);
        QQuickItem* bubble = bubbles.front();
        QQuickItem* message = nullptr;
        for (QQuickItem* t : textsOf(bubble))
            if (t->property("text").toString().contains(QStringLiteral("example.org"))) message = t;
        ASSERT_NE(message, nullptr);
        EXPECT_EQ(message->property("font").value<QFont>().underline(), c.wholeUnderlined);
        const QString text = message->property("text").toString();
        if (*c.underlinedPart) {
            EXPECT_TRUE(text.endsWith(QString::fromLatin1(c.underlinedPart))) << text.toStdString();
            EXPECT_LT(text.indexOf(QStringLiteral("VaruR0e")), text.indexOf(QStringLiteral("<u>"))) << text.toStdString();
        } else {
            EXPECT_FALSE(text.contains(QStringLiteral("<u>"))) << text.toStdString();
        }
        w.host->stepBack();
        w.host->advance(0.5);
    }
}

TEST(Rendering, ShotsOfEveryMode) {
    for (int mode = 0; mode < 3; ++mode) {
        Window w(mode);
        ASSERT_NE(w.window, nullptr);
        const int answers = qEnvironmentVariableIntValue("PARLEVO_SHOT_ANSWERS") > 0 ? qEnvironmentVariableIntValue("PARLEVO_SHOT_ANSWERS") : 12;
        w.playUntil([&] { return w.answersGiven >= answers; }, 7);
        const QString m = QString::number(mode);
        w.grab(QStringLiteral("list-mode") + m);
        for (int32_t dialog : CsGlobals::allDialogs) {
            w.host->list()->openRow(dialog);
            w.host->advance(0.5);
            w.grab(QStringLiteral("dialog") + QString::number(dialog) + QStringLiteral("-mode") + m);
            w.host->conversation()->back();
            w.host->advance(0.5);
        }
    }
}

}  // namespace
}  // namespace parlevo::app
