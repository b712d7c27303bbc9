/*
 * Checks that QtBrowser passes on only web addresses and that QtVibration alerts only a window
 * that is not active. Nothing is really opened: UrlRecorder registers itself as handler for a list
 * of schemes and keeps what QDesktopServices would have given to the desktop. The vibration test
 * needs real focus changes, so it moves activation between two windows.
 */
#include <QDesktopServices>
#include <QTest>
#include <QUrl>
#include <QWindow>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/Log.h"
#include "services/QtBrowser.h"
#include "services/QtVibration.h"

namespace {

using parlevo::app::QtBrowser;
using parlevo::app::QtVibration;

// Takes the addresses the desktop would open, for every scheme a faulty filter might let through.
class UrlRecorder : public QObject {
    Q_OBJECT
public:
    const std::vector<QString> schemes{"http", "https", "file", "ftp", "mailto", "javascript", "data", "tel"};
    UrlRecorder() {
        // From here on QDesktopServices calls the slot named \"open\" for these schemes instead of
        // starting a program. The slot is found by its name at run time, so renaming it breaks the
        // tests without a compile error.
        for (const auto& s : schemes) QDesktopServices::setUrlHandler(s, this, "open");
    }
    // The registration is global to the process and would outlive this object, so it must be
    // undone here.
    ~UrlRecorder() override {
        for (const auto& s : schemes) QDesktopServices::unsetUrlHandler(s);
    }
    std::vector<std::string> opened;
public slots:
    void open(const QUrl& url) { opened.push_back(url.toString().toStdString()); }
};

TEST(QtBrowser, OpensOnlyWebAddresses) {
    struct Case {
        std::string url;
        bool opened;
    };
    // The scheme may be in capitals, but a bare path, a bare host and a scheme without a host are
    // all refused.
    const std::vector<Case> cases{
        {"http://example.org/story?id=1", true},
        {"https://example.org/page", true},
        {"HTTPS://Example.org/", true},
        {"file:///etc/passwd", false},
        {"ftp://example.org/file", false},
        {"mailto:someone@example.org", false},
        {"javascript:alert(1)", false},
        {"data:text/html,<b>x</b>", false},
        {"/usr/bin/xterm", false},
        {"example.org", false},
        {"http://", false},
        {"", false},
    };
    UrlRecorder recorder;
    QtBrowser browser;
    for (const auto& c : cases) {
        recorder.opened.clear();
        parlevo::platform::LogCapture log;
        browser.open(c.url);
        EXPECT_EQ(recorder.opened.size(), c.opened ? 1u : 0u) << c.url;
        // Exactly one of the two happens: an address is opened silently, or refused with a log
        // line.
        EXPECT_EQ(log.lines().empty(), c.opened) << c.url << ": a refused address is logged";
    }
}

TEST(QtVibration, AlertsTheWindowOnlyWhenItIsNotActive) {
    QWindow window;
    window.resize(100, 100);
    window.show();
    window.requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QtVibration vibration(&window);
    vibration.vibrate();
    EXPECT_EQ(vibration.alerts(), 0);

    QWindow other;
    other.resize(100, 100);
    other.show();
    other.requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    ASSERT_FALSE(window.isActive());
    vibration.vibrate();
    // The count is cumulative; the first call, made while the window was active, added nothing.
    EXPECT_EQ(vibration.alerts(), 1);

    QtVibration nowhere;
    nowhere.vibrate();  // no window yet: nothing to alert
    EXPECT_EQ(nowhere.alerts(), 0);
}

}  // namespace

#include "DesktopServices_test.moc"
