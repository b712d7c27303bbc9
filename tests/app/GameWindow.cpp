#include "GameWindow.h"

#include <QCoreApplication>
#include <QDir>
#include <QQmlContext>
#include <QTest>
#include <gtest/gtest.h>

#include <random>

#include "driver/CsGlobals.h"
#include "platform/DateTime.h"

namespace parlevo::app::testwindow {

using driver::CsGlobals;

QString artefacts() {
    const QString dir = qEnvironmentVariable("PARLEVO_ARTEFACTS", QDir::tempPath() + QStringLiteral("/parlevo-artefacts"));
    QDir().mkpath(dir);
    return dir;
}

QColor rgb(settings::Rgba c) { return QColor(c.r, c.g, c.b); }

QColor pixelAt(const QImage& shot, const QQuickItem* item, QPointF local) {
    const QPointF p = item->mapToScene(local);
    return shot.pixelColor(static_cast<int>(p.x()), static_cast<int>(p.y()));
}

QColor insideLeft(const QImage& shot, const QQuickItem* item) { return pixelAt(shot, item, QPointF(5, item->height() / 2)); }

namespace {

void collect(QQuickItem* root, const QString& name, const QRectF& inside, std::vector<QQuickItem*>& out) {
    for (QQuickItem* item : root->childItems()) {
        if (!item->isVisible()) continue;
        const QRectF r = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
        if (item->objectName() == name && r.height() > 0 && inside.intersected(r) == r) out.push_back(item);
        collect(item, name, inside, out);
    }
}

}  // namespace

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
    CsGlobals::mode = static_cast<CsGlobals::Mode>(mode);
    CsGlobals::FontCoefficient = 1.0f;
    host->applyMode();
    host->exposeTo(engine);
    QObject::connect(&engine, &QQmlEngine::warnings, [this](const QList<QQmlError>& warnings) {
        for (const QQmlError& e : warnings) qmlWarnings.push_back(e.toString());
    });
    engine.setInitialProperties({{QStringLiteral("width"), 432}, {QStringLiteral("height"), 768}});
    engine.load(QUrl(QStringLiteral("qrc:/Parlevo/Main.qml")));
    window = qobject_cast<QQuickWindow*>(engine.rootObjects().value(0));
    if (window) host->setWindow(window);
}

GameWindow::~GameWindow() {
    CsGlobals::FontCoefficient = 1.0f;
    CsGlobals::mode = CsGlobals::Mode::Classic;
}

bool GameWindow::playUntil(const std::function<bool()>& done, unsigned seed) {
    std::mt19937 draw(seed);
    for (int step = 0; step < 20000; ++step) {
        if (done()) return true;
        host->advance(5);
        const int32_t dialog = firstOffered();
        if (dialog < 0) continue;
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
    for (QQuickItem* item : root->childItems()) {
        if (!item->isVisible()) continue;
        if (item->objectName() == QStringLiteral("conversation")) {
            const double to = item->property("shown").toBool() ? 0 : item->width();
            if (item->x() != to) return false;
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
    EXPECT_TRUE(QTest::qWaitFor([&] {
        QCoreApplication::processEvents();
        return settled(window->contentItem());
    }, 5000)) << "the window did not settle for " << name.toStdString();
    QImage shot = window->grabWindow();
    shot.save(artefacts() + QLatin1Char('/') + name + QStringLiteral(".png"));
    return shot;
}

}  // namespace parlevo::app::testwindow
