/*
 * Runs the real game and its QML under a test's control and inspects what was drawn. The
 * GameWindow constructor starts a host on a fixed clock and loads the window, playUntil moves the
 * story on, and grab waits for the scene to come to rest before saving a picture. The finders and
 * layoutProblems read the live item tree, not the picture, so a test calls grab first when it
 * needs settled geometry. Colour mode and font size live in CsGlobals, which the whole process
 * shares.
 */
#include "GameWindow.h"

#include <cmath>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlContext>
#include <QTest>
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "driver/CsGlobals.h"
#include "platform/DateTime.h"
#include "platform/Http.h"

namespace parlevo::app::testwindow {

using driver::CsGlobals;

QString artefacts() {
    const QString dir = qEnvironmentVariable("PARLEVO_ARTEFACTS", QDir::tempPath() + QStringLiteral("/parlevo-artefacts"));
    QDir().mkpath(dir);
    return dir;
}

QColor rgb(settings::Rgba c) { return QColor(c.r, c.g, c.b); }

// The scene point is used directly as a pixel index, so the grab must have one pixel per scene
// unit and the point must lie inside it.
QColor pixelAt(const QImage& shot, const QQuickItem* item, QPointF local) {
    const QPointF p = item->mapToScene(local);
    return shot.pixelColor(static_cast<int>(p.x()), static_cast<int>(p.y()));
}

QColor insideLeft(const QImage& shot, const QQuickItem* item) { return pixelAt(shot, item, QPointF(5, item->height() / 2)); }

namespace {

// An item counts only when cutting its rectangle to `inside` changes nothing. In a window 768
// high, an item from y 700 to 800 is cut to 68 units and left out, yet its children are still
// searched. A hidden item ends the search of its whole branch.
void collect(QQuickItem* root, const QString& name, const QRectF& inside, std::vector<QQuickItem*>& out) {
    for (QQuickItem* item : root->childItems()) {
        if (!item->isVisible()) continue;
        const QRectF r = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
        if (item->objectName() == name && r.height() > 0 && inside.intersected(r) == r) out.push_back(item);
        collect(item, name, inside, out);
    }
}

}  // namespace

// The root itself is not tested. An item of that name without height is passed over but still
// searched, and nothing below a hidden item is found.
QQuickItem* firstNamed(QQuickItem* root, const QString& name) {
    for (QQuickItem* item : root->childItems()) {
        if (!item->isVisible()) continue;
        if (item->objectName() == name && item->height() > 0) return item;
        if (QQuickItem* found = firstNamed(item, name)) return found;
    }
    return nullptr;
}

QQuickItem* firstNamed(QQuickWindow* w, const QString& name) { return firstNamed(w->contentItem(), name); }

std::vector<QQuickItem*> shown(QQuickWindow* w, const QString& name, QRectF inside) {
    if (inside.isEmpty()) inside = QRectF(0, 0, w->width(), w->height());
    std::vector<QQuickItem*> found;
    collect(w->contentItem(), name, inside, found);
    return found;
}

// For keys from 0 up the result runs from 3 to 99, so with the ".5" that sharesText adds it stays
// below 100. Key 5 gives 185 % 97 + 3 = 91.
int shareOf(int key) { return (key * 37) % 97 + 3; }

namespace {

// Writes the whole table as one line: after the date and the word come key:share pairs joined by
// "_", so keys 1 and 2 give "1:40.5_2:77.5". A table that can't be opened gives an empty text.
std::string sharesText() {
    QFile f(QString::fromStdString((testing::sourceDir() / "assets" / "achievements" / "achievements_Russian.json").string()));
    if (!f.open(QIODevice::ReadOnly)) return {};
    QByteArray bytes = f.readAll();
    if (bytes.startsWith("\xEF\xBB\xBF")) bytes.remove(0, 3);
    const QJsonObject table = QJsonDocument::fromJson(bytes).object().value(QStringLiteral("achievements")).toObject();
    std::string items;
    for (const QString& key : table.keys()) {
        if (!items.empty()) items += "_";
        items += key.toStdString() + ":" + std::to_string(shareOf(key.toInt())) + ".5";
    }
    return "2024-03-15 shares " + items;
}

// The statistics server: the share download gets the shares, everything else an empty answer.
class AnsweringServer final : public platform::Http {
public:
    explicit AnsweringServer(std::string shares) : shares_(std::move(shares)) {}
    void get(const std::string& url, Done done) override { queued_.emplace_back(url, std::move(done)); }
    void poll() override {
        // The queue is moved out before any callback runs, because a callback may call get again.
        // Growing queued_ while looping over it would invalidate the loop; this way a new request
        // waits for the next poll.
        auto due = std::move(queued_);
        queued_.clear();
        for (auto& [url, done] : due) {
            platform::HttpResult r;
            r.ok = true;
            r.status = 200;
            if (url.ends_with("achievments.txt")) r.text = shares_;
            done(r);
        }
    }
    size_t pending() const override { return queued_.size(); }

private:
    std::string shares_;
    std::vector<std::pair<std::string, Done>> queued_;
};

}  // namespace

void answerShares(HostOptions& o) {
    const std::string shares = sharesText();
    o.server = [shares] { return std::make_unique<AnsweringServer>(shares); };
}

int32_t firstOffered() {
    for (const auto& entry : CsGlobals::allCurrentChoices)
        if (const CsGlobals::Offer* offer = CsGlobals::offered(entry.first); offer && !offer->second.empty()) return entry.first;
    return -1;
}

GameWindow::GameWindow(int mode, const std::function<void(HostOptions&)>& adjust) {
    HostOptions o;
    o.assets = testing::sourceDir() / "assets";
    o.data = data.path();
    o.simulatedStartTicks = platform::DateTime::fromLocal(2024, 3, 15, 19, 0, 0).ticks();
    if (adjust) adjust(o);
    host = std::make_unique<GameHost>(o);
    host->start();
    // Set after start so that these values replace whatever start left there; applyMode then makes
    // the host take them up.
    CsGlobals::mode = static_cast<CsGlobals::Mode>(mode);
    CsGlobals::FontCoefficient = 1.0f;
    host->applyMode();
    // The QML's bindings are evaluated during load, so the host's objects must be in the engine
    // first. The warnings are connected before it too, or those from loading would be missed.
    host->exposeTo(engine);
    QObject::connect(&engine, &QQmlEngine::warnings, [this](const QList<QQmlError>& warnings) {
        for (const QQmlError& e : warnings) qmlWarnings.push_back(e.toString());
    });
    engine.setInitialProperties({{QStringLiteral("width"), 432}, {QStringLiteral("height"), 768}});
    engine.load(QUrl(QStringLiteral("qrc:/Parlevo/Main.qml")));
    window = qobject_cast<QQuickWindow*>(engine.rootObjects().value(0));
    if (window) host->setWindow(window);
}

// Puts the shared settings back for the next test. The members then go in reverse order: the
// engine with its QML before the host it reads from, and the data folder last.
GameWindow::~GameWindow() {
    CsGlobals::FontCoefficient = 1.0f;
    CsGlobals::mode = CsGlobals::Mode::Classic;
}

bool GameWindow::playUntil(const std::function<bool()>& done, unsigned seed) {
    // The generator's sequence is fixed by the C++ standard and a plain modulo is used on it, so
    // one seed makes the same draws everywhere.
    std::mt19937 draw(seed);
    for (int step = 0; step < 20000; ++step) {
        if (done()) return true;
        host->advance(5);
        // what came in those seconds may be what was waited for: a choice on offer, before it is answered
        if (done()) return true;
        const int32_t dialog = firstOffered();
        if (dialog < 0) continue;
        // firstOffered returns only a dialog with at least one answer, so the pointer is not null
        // and the modulo below never divides by zero.
        const size_t offered = CsGlobals::offered(dialog)->second.size();
        host->list()->openRow(dialog);
        host->conversation()->answer(static_cast<int>(draw() % offered));
        host->conversation()->back();
        host->advance(1);
        ++answersGiven;
    }
    return done();
}

namespace {
// Nothing on screen is still on its way: the conversation has slid in or out, no view is moving and
// no picture is still loading.
bool settled(QQuickItem* root) {
    // Only visible items are looked at, so a picture still loading in a hidden branch does not
    // hold up a grab.
    for (QQuickItem* item : root->childItems()) {
        if (!item->isVisible()) continue;
        if (item->objectName() == QStringLiteral("conversation")) {
            if (item->x() != item->property("restX").toDouble()) return false;
        }
        if (item->inherits("QQuickFlickable") && item->property("moving").toBool()) return false;
        // QQuickImageBase::Loading.
        if (item->inherits("QQuickImageBase") && item->property("status").toInt() == 2) return false;
        // A shape being made (QQuickShape::Processing) or not yet made (Null).
        if (item->inherits("QQuickShape") && item->property("status").toInt() != 1) return false;
        if (!settled(item)) return false;
    }
    return true;
}
}  // namespace

QImage GameWindow::grab(const QString& name) {
    // What the last step queued (model changes, a view following its newest row) is taken in first.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    // After 5 s without rest the test is marked as failed but goes on, so the saved picture shows
    // the state it was stuck in.
    EXPECT_TRUE(QTest::qWaitFor([&] {
        QCoreApplication::processEvents();
        return settled(window->contentItem());
    }, 5000)) << "the window did not settle for " << name.toStdString();
    QImage shot = window->grabWindow();
    shot.save(artefacts() + QLatin1Char('/') + name + QStringLiteral(".png"));
    return shot;
}

namespace {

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
    // 1e9 stands for no limit: only a text meant to elide is cut to its item's width. A centred
    // text of 240 in an item of 200 gets x = -20, so its overhang on both sides is kept for the
    // checks.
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
    // Opacity multiplies down the tree: 0.2 inside 0.2 is 0.04, below the limit, and the whole
    // branch counts as unseen.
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

}  // namespace

std::vector<std::string> layoutProblems(QQuickWindow* window) {
    std::vector<Drawn> texts;
    collect(window->contentItem(), QRectF(0, 0, window->width(), window->height()), 1.0, texts);
    std::vector<std::string> out;
    for (const Drawn& d : texts) {
        if (d.seen.isEmpty()) continue;
        const QQuickItem* t = d.item;
        if (!elidesByDesign(t)) {
            // Each text reports at most one of these three, with 1 unit allowed for rounding: 21
            // high in an item of 20 passes, 22 does not. Width is checked only for text that
            // wraps; other text that runs too far is left to the box and overlap checks.
            if (t->property("truncated").toBool()) out.push_back("cut: " + describe(t, d.painted));
            else if (t->property("contentHeight").toDouble() > t->height() + 1)
                out.push_back("taller than its item (" + std::to_string(static_cast<int>(t->height())) + "): " + describe(t, d.painted));
            else if (t->property("wrapMode").toInt() != NoWrap && t->property("contentWidth").toDouble() > t->width() + 1)
                out.push_back("wider than its item: " + describe(t, d.painted));
        }
        if (const QQuickItem* b = box(t)) {
            const QRectF r = b->mapRectToScene(QRectF(0, 0, b->width(), b->height())).adjusted(-1, -1, 1, 1);
            // Uses the painted area, not the seen one, so a text clipped at the box's edge is
            // still reported.
            if (!r.contains(d.painted)) out.push_back("out of its box (" + b->objectName().toStdString() + "): " + describe(t, d.painted));
        }
    }
    // j starts past i, so each pair is compared once. Only visible parts count, they must overlap
    // by more than 2 units in both directions, and a text nested in another is not held against
    // it.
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


}  // namespace parlevo::app::testwindow
