/*
 * Checks the alert queue by itself and then through the QML dialog that draws it. The queue tests
 * show alerts, press buttons by index and compare the front alert, the number of change signals
 * and the order of closing and running an action. The dialog test builds a game host, gives it to
 * a QML engine and clicks real buttons in a window, so a press travels from the mouse through the
 * dialog to the queue and its action. Since the dialog opens, lays itself out and closes over
 * several event loop turns, that test polls with time limits instead of checking at once.
 */
#include "services/AlertQueue.h"

#include <QDir>
#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "GameHost.h"
#include "platform/DateTime.h"
#include "platform/Log.h"
#include "support/TestPlatform.h"

namespace {

using parlevo::app::AlertQueue;
using parlevo::platform::AlertAction;

// The action records whether the queue was still open when it ran, which proves the order: the
// alert leaves first, then its code runs. Showing and closing give one change signal each.
TEST(AlertQueue, PressClosesTheAlertThenRunsTheAction) {
    AlertQueue alerts;
    QSignalSpy changed(&alerts, &AlertQueue::changed);
    std::vector<std::string> calls;
    alerts.show("Начать квест заново?", "Отменить это действие будет невозможно.",
                {{"Заново",
                  [&] {
                      calls.push_back(alerts.isOpen() ? "restart while open" : "restart after close");
                  }},
                 {"Отменить", {}}});
    EXPECT_TRUE(alerts.isOpen());
    EXPECT_EQ(alerts.title(), QStringLiteral("Начать квест заново?"));
    EXPECT_EQ(alerts.message(), QStringLiteral("Отменить это действие будет невозможно."));
    EXPECT_EQ(alerts.labels(), (QStringList{QStringLiteral("Заново"), QStringLiteral("Отменить")}));
    EXPECT_EQ(changed.count(), 1);

    alerts.press(0);
    EXPECT_EQ(calls, std::vector<std::string>{"restart after close"});
    EXPECT_FALSE(alerts.isOpen());
    EXPECT_EQ(alerts.title(), QString());
    EXPECT_TRUE(alerts.labels().isEmpty());
    EXPECT_EQ(changed.count(), 2);
}

// An empty function stands for a button that has nothing to do but close.
TEST(AlertQueue, AnActionWithoutCodeOnlyCloses) {
    AlertQueue alerts;
    alerts.show("Информация", "text", {{"ОК", {}}});
    alerts.press(0);
    EXPECT_FALSE(alerts.isOpen());
}

// The signal follows the alert in front, not the length of the queue. Adding the second alert
// leaves the count at 1, and the press that closes the first and brings the second forward raises
// it only once, to 2.
TEST(AlertQueue, ASecondAlertWaitsBehindTheFirst) {
    AlertQueue alerts;
    QSignalSpy changed(&alerts, &AlertQueue::changed);
    int pressedSecond = 0;
    alerts.show("first", "one", {{"ОК", {}}});
    alerts.show("second", "two", {{"Да", [&] { ++pressedSecond; }}, {"Нет", {}}});
    EXPECT_EQ(alerts.title(), QStringLiteral("first"));
    EXPECT_EQ(alerts.size(), 2u);
    EXPECT_EQ(changed.count(), 1) << "the alert in front did not change";

    alerts.press(0);
    EXPECT_TRUE(alerts.isOpen());
    EXPECT_EQ(alerts.title(), QStringLiteral("second"));
    EXPECT_EQ(alerts.labels(), (QStringList{QStringLiteral("Да"), QStringLiteral("Нет")}));
    EXPECT_EQ(changed.count(), 2);
    alerts.press(0);
    EXPECT_EQ(pressedSecond, 1);
    EXPECT_FALSE(alerts.isOpen());
}

// Because the pressed alert has left before its action runs, the one shown from inside the action
// becomes the front at once and the size is 1, not 2.
TEST(AlertQueue, AnActionMayShowTheNextAlert) {
    AlertQueue alerts;
    alerts.show("ask", "", {{"Дальше", [&] { alerts.show("next", "", {{"ОК", {}}}); }}});
    alerts.press(0);
    EXPECT_TRUE(alerts.isOpen());
    EXPECT_EQ(alerts.title(), QStringLiteral("next"));
    EXPECT_EQ(alerts.size(), 1u);
}

// Index 0 is the only valid one here, so 1 and -1 must leave the alert open.
TEST(AlertQueue, ABadPressIsIgnoredAndAFailingActionDoesNotEscape) {
    AlertQueue alerts;
    parlevo::platform::LogCapture log;
    alerts.press(0);
    alerts.show("t", "m", {{"throw", [] { throw std::runtime_error("boom"); }}});
    alerts.press(1);
    alerts.press(-1);
    EXPECT_TRUE(alerts.isOpen());
    // The exception ends in the log, and the alert is closed although its action failed.
    EXPECT_NO_THROW(alerts.press(0));
    EXPECT_FALSE(alerts.isOpen());
    EXPECT_TRUE(log.contains("boom"));
    // Four lines for four presses: the one with no alert open, the two with a bad index and the
    // one whose action threw.
    EXPECT_EQ(log.lines().size(), 4u);
}

// Without a button such an alert would block those waiting behind it, so the queue offers an "ОК"
// label of its own and accepts index 0 for it.
TEST(AlertQueue, AnAlertWithoutActionsCanStillBeClosed) {
    AlertQueue alerts;
    alerts.show("t", "m", {});
    EXPECT_EQ(alerts.labels(), QStringList{QStringLiteral("ОК")});
    alerts.press(0);
    EXPECT_FALSE(alerts.isOpen());
}

// A visible item of that name in the window's item tree (the dialog's items live in its overlay).
QQuickItem* findItem(QQuickItem* root, const QString& name) {
    // A hidden item ends the search of its whole branch, so a null result means "not shown", not
    // "does not exist".
    if (!root->isVisible()) return nullptr;
    if (root->objectName() == name) return root;
    // Depth first: the first match in child order wins.
    for (auto* child : root->childItems())
        if (auto* found = findItem(child, name)) return found;
    return nullptr;
}

// The centre is taken at the moment of the call, so the item must already have its final size and
// place.
void click(QQuickWindow& window, QQuickItem* item) {
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(&window, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
}

TEST(AlertDialog, ShowsTheFrontAlertAndItsButtonsPressThem) {
    // Locals are destroyed in reverse order: the dialog goes first, then the component, the engine
    // and the host, and the window that the dialog is parented to goes last.
    QQuickWindow window;
    window.resize(432, 768);
    // The dialog draws the alerts of the game the engine was given, in its colours.
    parlevo::testing::TempDir data;
    parlevo::app::HostOptions o;
    o.assets = parlevo::testing::sourceDir() / "assets";
    o.data = data.path();
    o.simulatedStartTicks = parlevo::platform::DateTime::fromLocal(2024, 3, 15, 19, 0, 0).ticks();
    parlevo::app::GameHost host(o);
    QQmlEngine engine;
    // Must come before the dialog is created, since its bindings look for the game in this engine.
    host.exposeTo(engine);
    QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/Parlevo/AlertDialog.qml")));
    ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
    AlertQueue& alerts = *host.alerts();
    // Creation is split in two so that the dialog has its parent, the window's content item,
    // before its bindings and completion handlers run. The caller owns the created object, hence
    // the unique_ptr.
    std::unique_ptr<QObject> dialog(component.beginCreate(engine.rootContext()));
    ASSERT_TRUE(dialog);
    dialog->setProperty("parent", QVariant::fromValue(window.contentItem()));
    component.completeCreate();
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // With an empty queue the dialog stays hidden.
    EXPECT_FALSE(dialog->property("visible").toBool());

    std::vector<std::string> pressed;
    alerts.show("Начать квест заново?", "Отменить это действие будет невозможно.",
                {{"Заново", [&] { pressed.push_back("Заново"); }}, {"Отменить", [&] { pressed.push_back("Отменить"); }}});
    alerts.show("Информация", "second", {{"ОК", [&] { pressed.push_back("ОК"); }}});
    // "opened" turns true only once the opening transition is over, later than "visible".
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->property("opened").toBool(); }, 2000));
    auto* title = findItem(window.contentItem(), QStringLiteral("alertTitle"));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->property("text").toString(), QStringLiteral("Начать квест заново?"));
    QQuickItem* second = findItem(window.contentItem(), QStringLiteral("alertButton1"));
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->property("text").toString(), QStringLiteral("Отменить"));
    // The button can exist before the layout has given it a width, and a click needs its real
    // centre.
    ASSERT_TRUE(QTest::qWaitFor([&] { return second->width() > 0 && second->isVisible(); }, 1000));

    // For a person to look at.
    if (const QString dir = qEnvironmentVariable("PARLEVO_ARTEFACTS"); !dir.isEmpty() && QDir().mkpath(dir))
        window.grabWindow().save(dir + QStringLiteral("/alert_dialog.png"));

    click(window, second);
    EXPECT_EQ(pressed, std::vector<std::string>{"Отменить"});
    // The alert behind it comes forward in the same dialog.
    ASSERT_TRUE(QTest::qWaitFor([&] { return title->property("text").toString() == QStringLiteral("Информация"); }, 1000));
    // The second alert has a single action, so the button at index 1 must be gone from view.
    EXPECT_EQ(findItem(window.contentItem(), QStringLiteral("alertButton1")), nullptr);
    QQuickItem* ok = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // Looked up again on every poll, because the buttons may be created anew when the
            // labels change and an earlier pointer could be stale. The text is compared too, since
            // the first alert also had a button of this name, labelled "Заново".
            ok = findItem(window.contentItem(), QStringLiteral("alertButton0"));
            return ok && ok->property("text").toString() == QStringLiteral("ОК") && ok->width() > 0;
        },
        1000));
    // Lets pending events be handled before the click reads the button's position.
    QTest::qWait(50);
    click(window, ok);
    // Each click ran just the action of its own button, and "Заново" never ran.
    EXPECT_EQ(pressed, (std::vector<std::string>{"Отменить", "ОК"}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !dialog->property("visible").toBool(); }, 2000));
}

}  // namespace
