// The conversation under the player's hands: a pull past the top loads older messages without
// losing the player's place, a chat opened again starts at its newest message, and the back key
// closes only what is in front.
#include <QAbstractItemModel>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>
#include <string>

#include "GameWindow.h"
#include "driver/CsGlobals.h"
#include "driver/StoredMessage.h"
#include "models/BubblesModel.h"
#include "models/ConversationScreen.h"
#include "models/DialogRowsModel.h"
#include "models/PictureViewer.h"
#include "platform/DateTime.h"
#include "services/AlertQueue.h"

namespace parlevo::app {
namespace {

using driver::CsGlobals;
using testwindow::GameWindow;
using testwindow::firstNamed;

// A window with two chats of `messages` numbered lines each, half an hour apart over the last days.
struct LongChats {
    explicit LongChats(int messages) : w(1) {
        w.playUntil([] { return std::count_if(CsGlobals::allDialogs.begin(), CsGlobals::allDialogs.end(), [](int32_t d) { return d != 9; }) >= 2; }, 5);
        for (const int32_t d : CsGlobals::allDialogs)
            if (d != 9 && first < 0) first = d;
            else if (d != 9 && second < 0) second = d;
        auto t = platform::DateTime::fromLocal(2024, 3, 13, 9, 0, 0);
        for (int i = 0; i < messages; ++i, t = t.addSeconds(1800.0)) {
            CsGlobals::StoreMessage(first, "Первый чат, сообщение " + std::to_string(i), t);
            CsGlobals::StoreMessage(second, "Второй чат, сообщение " + std::to_string(i), t);
        }
        w.host->applyMode();
    }
    QQuickItem* history() const { return firstNamed(w.window, QStringLiteral("history")); }
    QString text(int row) const {
        return w.host->conversation()->bubbles()->index(row, 0).data(BubblesModel::Text).toString();
    }
    // The first row whose top is inside the view, and that top in the window.
    std::pair<int, double> firstVisible() const {
        QQuickItem* h = history();
        const double top = h->property("contentY").toDouble();
        for (int y = 0; y < static_cast<int>(h->height()); y += 2) {
            int row = -1;
            QMetaObject::invokeMethod(h, "indexAt", Q_RETURN_ARG(int, row), Q_ARG(qreal, h->width() / 2), Q_ARG(qreal, top + y));
            QQuickItem* item = nullptr;
            if (row >= 0) QMetaObject::invokeMethod(h, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, item), Q_ARG(int, row));
            if (item && item->y() >= top - 0.5) return {row, item->mapToScene(QPointF(0, 0)).y()};
        }
        return {-1, 0};
    }
    // A drag of the history downwards by `distance`, as a finger would, then released.
    void pull(double distance) {
        QQuickItem* h = history();
        const QPoint from = h->mapToScene(QPointF(h->width() / 2, h->height() * 0.2)).toPoint();
        QTest::mousePress(w.window, Qt::LeftButton, Qt::NoModifier, from);
        const int steps = 20;
        for (int i = 1; i <= steps; ++i)
            QTest::mouseMove(w.window, from + QPoint(0, static_cast<int>(distance * i / steps)), 16);
        QTest::mouseRelease(w.window, Qt::LeftButton, Qt::NoModifier, from + QPoint(0, static_cast<int>(distance)), 16);
    }
    GameWindow w;
    int32_t first = -1;
    int32_t second = -1;
};

TEST(Conversation, APullPastTheTopLoadsOlderMessagesAndKeepsTheFirstVisibleOneInPlace) {
    LongChats c(80);
    ASSERT_GE(c.first, 0);
    c.w.host->list()->openRow(c.first);
    c.w.grab(QStringLiteral("pull-before"));
    // Where the player starts: the newest message at the bottom.
    ASSERT_TRUE(c.history()->property("atYEnd").toBool());
    // The player drags towards the older messages until the pull past the top brings a page in.
    const double distance = c.history()->height() * 0.6;
    for (int drag = 0; drag < 12; ++drag) {
        const int before = c.w.host->conversation()->bubbles()->rowCount();
        const auto [row, y] = c.firstVisible();
        ASSERT_GE(row, 0);
        const QString text = c.text(row);
        c.pull(distance);
        c.w.grab(QStringLiteral("pull-after"));
        const int added = c.w.host->conversation()->bubbles()->rowCount() - before;
        if (added == 0) continue;
        ASSERT_EQ(c.text(row + added), text);
        QQuickItem* item = nullptr;
        QMetaObject::invokeMethod(c.history(), "itemAtIndex", Q_RETURN_ARG(QQuickItem*, item), Q_ARG(int, row + added));
        ASSERT_NE(item, nullptr) << "the message that was at the top is still drawn";
        const double nowAt = item->mapToScene(QPointF(0, 0)).y();
        // Where it was, or as far down as the pull took it: never off to the newer messages.
        EXPECT_GE(nowAt, y - 4);
        EXPECT_LE(nowAt, y + distance + 4);
        EXPECT_FALSE(c.history()->property("atYEnd").toBool());
        return;
    }
    ADD_FAILURE() << "no older page came in";
}

TEST(Conversation, AChatOpenedAgainStartsAtItsNewestMessageAndMarksWhatIsBelow) {
    LongChats c(60);
    c.w.host->list()->openRow(c.first);
    c.w.grab(QStringLiteral("reopen-first"));
    c.pull(c.history()->height() * 0.7);
    c.w.grab(QStringLiteral("reopen-scrolled"));
    ASSERT_FALSE(c.history()->property("atYEnd").toBool());
    // Read further up, the way down is marked, and counts what arrives meanwhile.
    QQuickItem* toNewest = firstNamed(c.w.window, QStringLiteral("toNewest"));
    ASSERT_NE(toNewest, nullptr);
    CsGlobals::StoreMessage(c.first, "Новое сообщение", platform::DateTime::fromLocal(2024, 3, 15, 19, 0, 10));
    c.w.host->conversation()->bubbles();
    c.w.host->applyMode();
    c.w.grab(QStringLiteral("reopen-redrawn"));
    EXPECT_TRUE(c.history()->property("atYEnd").toBool()) << "the same chat drawn again opens at its newest message";

    c.pull(c.history()->height() * 0.7);
    c.w.host->conversation()->back();
    c.w.host->list()->openRow(c.second);
    c.w.grab(QStringLiteral("reopen-second"));
    EXPECT_TRUE(c.history()->property("atYEnd").toBool());
    EXPECT_EQ(firstNamed(c.w.window, QStringLiteral("toNewest")), nullptr);
    c.w.host->conversation()->back();
    c.w.host->list()->openRow(c.first);
    c.w.grab(QStringLiteral("reopen-first-again"));
    EXPECT_TRUE(c.history()->property("atYEnd").toBool());
}

// The choice states of the bundled story whose answers are exactly `offered`, each as its answers
// in the order the story file lists them.
std::vector<QStringList> choiceStatesOffering(const QStringList& offered) {
    std::vector<QStringList> found;
    const QDir dir(QString::fromStdString((testing::sourceDir() / "assets" / "story").string()));
    for (const QString& name : dir.entryList({QStringLiteral("*.json")})) {
        QFile f(dir.filePath(name));
        if (!f.open(QIODevice::ReadOnly)) continue;
        QByteArray bytes = f.readAll();
        if (bytes.startsWith("\xEF\xBB\xBF")) bytes.remove(0, 3);
        const std::function<void(const QJsonValue&)> walk = [&](const QJsonValue& v) {
            if (v.isArray()) {
                for (const QJsonValue& e : v.toArray()) walk(e);
                return;
            }
            if (!v.isObject()) return;
            const QJsonObject o = v.toObject();
            if (o.contains(QStringLiteral("MChoices"))) {
                QStringList texts;
                for (const QJsonValue& c : o.value(QStringLiteral("MChoices")).toArray())
                    texts << c.toObject().value(QStringLiteral("MText")).toString();
                QStringList a = texts, b = offered;
                a.sort();
                b.sort();
                if (a == b) found.push_back(texts);
            }
            for (const QJsonValue& e : o) walk(e);
        };
        walk(QJsonDocument::fromJson(bytes).object());
    }
    return found;
}

TEST(Conversation, AnswersComeTopToBottomInTheStorysOrder) {
    GameWindow w(0);
    ASSERT_NE(w.window, nullptr);
    int checked = 0;
    // The first few questions of the story, answered with the first button each time.
    for (int question = 0; question < 4; ++question) {
        for (int step = 0; step < 20000 && testwindow::firstOffered() < 0; ++step) w.host->advance(5);
        ASSERT_GE(testwindow::firstOffered(), 0) << "the story asks again";
        const int32_t dialog = testwindow::firstOffered();
        w.host->list()->openRow(dialog);
        w.grab(QStringLiteral("answers-order"));
        QStringList shown;
        for (QQuickItem* b : testwindow::shown(w.window, QStringLiteral("answerButton"))) shown << b->property("text").toString();
        const auto states = choiceStatesOffering(shown);
        ASSERT_FALSE(states.empty()) << shown.join(QLatin1String(" | ")).toStdString();
        // Where several states offer the same answers, they list them alike.
        EXPECT_EQ(shown, states.front());
        if (shown.size() > 1) ++checked;
        w.host->conversation()->answer(0);
        w.host->conversation()->back();
    }
    EXPECT_GT(checked, 0) << "no question with more than one answer was met";
}

TEST(Conversation, TheBackKeyClosesTheTopMostPopupOnly) {
    GameWindow w(2);
    ASSERT_NE(w.window, nullptr);
    w.host->list()->openSettings();
    w.grab(QStringLiteral("escape-settings"));
    AlertQueue& alerts = *w.host->alerts();
    bool declined = false;
    alerts.show("Информация", "Текст об игре.", {{"ОК", [&] { declined = true; }}});
    ASSERT_TRUE(QTest::qWaitFor([&] { return firstNamed(w.window, QStringLiteral("alertTitle")) != nullptr; }, 2000));
    w.grab(QStringLiteral("escape-alert"));

    QTest::keyClick(w.window, Qt::Key_Escape);
    EXPECT_FALSE(alerts.isOpen());
    EXPECT_FALSE(declined) << "closing is not pressing its button";
    EXPECT_EQ(w.host->screen(), GameHost::Settings) << "the screen behind stays";
    EXPECT_TRUE(QTest::qWaitFor([&] { return firstNamed(w.window, QStringLiteral("alertTitle")) == nullptr; }, 2000));
    QTest::keyClick(w.window, Qt::Key_Escape);
    EXPECT_EQ(w.host->screen(), GameHost::List);

    // Over the picture viewer: first the alert, then the viewer, then the screen.
    CsGlobals::StoreMessage(9, driver::storedMedia("images\\envelope.png, image", "DEVO"), platform::DateTime::fromLocal(2024, 3, 15, 19, 0, 30));
    w.host->applyMode();
    w.host->list()->openRow(9);
    auto* bubbles = w.host->conversation()->bubbles();
    for (int i = 0; i < bubbles->rowCount(); ++i)
        if (bubbles->index(i, 0).data(BubblesModel::Kind).toString() == QStringLiteral("groupImage")) w.host->conversation()->tapBubble(i);
    ASSERT_TRUE(w.host->viewer()->open());
    alerts.show("Готовы поддержать проект?", "", {{"Нет уж, спасибо", {}}});
    w.grab(QStringLiteral("escape-over-viewer"));
    QTest::keyClick(w.window, Qt::Key_Escape);
    EXPECT_FALSE(alerts.isOpen());
    EXPECT_TRUE(w.host->viewer()->open());
    QTest::keyClick(w.window, Qt::Key_Escape);
    EXPECT_FALSE(w.host->viewer()->open());
    EXPECT_EQ(w.host->screen(), GameHost::Conversation);
}

// A fresh start played in the open first chat: the opening arrives, the player answers, the story
// moves on to the present day. The history drawn live, date labels and all, is the one the same
// chat shows when it is opened again.
TEST(Conversation, AFreshStartDrawsLiveWhatTheSameChatShowsWhenOpenedAgain) {
    GameWindow w(0);
    ASSERT_NE(w.window, nullptr);
    const auto rows = [&] {
        std::vector<std::string> out;
        auto* m = w.host->conversation()->bubbles();
        for (int i = 0; i < m->rowCount(); ++i)
            out.push_back(m->index(i, 0).data(BubblesModel::Kind).toString().toStdString() + ": " +
                          m->index(i, 0).data(BubblesModel::Text).toString().toStdString());
        return out;
    };
    const auto offeredIn = [](int32_t dialog) { return CsGlobals::offered(dialog) != nullptr; };
    for (int i = 0; i < 600 && !CsGlobals::allMessage.contains(1); ++i) w.host->advance(0.5);
    ASSERT_TRUE(CsGlobals::allMessage.contains(1)) << "the opening begins";
    w.host->list()->openRow(1);
    for (int i = 0; i < 2000 && !offeredIn(1); ++i) w.host->advance(0.5);
    ASSERT_TRUE(offeredIn(1)) << "the opening asks";
    w.host->conversation()->answer(0);
    // On to the next question, asked in the present day.
    for (int i = 0; i < 4000 && !offeredIn(1); ++i) w.host->advance(0.5);
    ASSERT_TRUE(offeredIn(1));
    w.grab(QStringLiteral("fresh-start-live"));
    const std::vector<std::string> live = rows();
    const auto labels = std::count_if(live.begin(), live.end(), [](const std::string& r) { return r.starts_with("date: "); });
    ASSERT_GE(labels, 2) << "the opening's day and the present one";
    const auto sent = std::find_if(live.begin(), live.end(), [](const std::string& r) { return r.starts_with("sent: "); });
    ASSERT_NE(sent, live.end()) << "the answer is drawn";
    // The opening lies in the past, the answer to it and the reply it gets too: the present day's
    // label comes after them, before the first line of today.
    const auto today = std::find_if(live.begin(), live.end(), [](const std::string& r) { return r.starts_with("date: сегодня"); });
    ASSERT_NE(today, live.end());
    EXPECT_LT(sent, today);
    EXPECT_EQ(*(today - 1), "received: Хм, хороший вопрос)");

    w.host->conversation()->back();
    w.host->advance(0.5);
    w.host->list()->openRow(1);
    w.host->advance(0.5);
    w.grab(QStringLiteral("fresh-start-reopened"));
    EXPECT_EQ(rows(), live);
}

}  // namespace
}  // namespace parlevo::app
