/*
 * Keeps the display mode, font factor, window size and pixel ratio, and derives from them the
 * sizes, colours and icon names the interface reads. Each input has an apply function that rejects
 * bad or unchanged values, stores the rest and returns whether anything changed. The setters,
 * followStore() and updateFromWindow() call these and emit changed() at most once per call. Size
 * tables are rebuilt by recompute() when the window size or font factor changes; colours and icons
 * are looked up on each request.
 */
#include "theme/Theme.h"

#include <QJSEngine>
#include <QScreen>
#include <QWindow>
#include <QtMath>

#include "GameHost.h"
#include "driver/CsGlobals.h"

namespace parlevo::app {
namespace {

// Any number other than 1 or 2, negative ones included, becomes Classic, so a bad stored value
// still yields a valid mode.
settings::Mode modeFrom(int value) {
    switch (value) {
        case 1: return settings::Mode::Night;
        case 2: return settings::Mode::Special;
        default: return settings::Mode::Classic;
    }
}

}  // namespace

// Fills the size tables from the members' initial values, so the getters work before a window or
// the store is followed.
Theme::Theme(QObject* parent) : QObject(parent) { recompute(); }

Theme* ThemeSingleton::create(QQmlEngine* engine, QJSEngine*) {
    GameHost* host = GameHost::of(engine);
    if (!host) return nullptr;
    Theme* theme = &host->theme();
    // The host owns the theme; without this the QML engine would take ownership of the returned
    // singleton and could delete it.
    QJSEngine::setObjectOwnership(theme, QJSEngine::CppOwnership);
    return theme;
}

QColor Theme::alertAccentColour() const {
    const QByteArray name = QByteArray("switcher") + modeName().toUtf8();
    return toColor(settings::lookFor(std::string_view(name.constData(), static_cast<size_t>(name.size()))).accent);
}

QString Theme::modeName() const { return toString(settings::modeSuffix(mode_)); }

QString Theme::badgeIcon() const { return toString(settings::badgeIcon(mode_, newAchievements_)); }

QColor Theme::badgeCountColour() const { return toColor(settings::badgeCountColour(mode_, newAchievements_)); }

// Turns physical pixels into device-independent ones, never below 1: 45 at ratio 2 gives 22.5,
// rounded to 23, and 0 gives 1.
int Theme::fontUnits(int32_t physical) const {
    return std::max(1, qRound(static_cast<qreal>(physical) / devicePixelRatio_));
}

// Above 2500 pixels the switch has its fixed large size; below, ours grows with the text.
QSize Theme::switchSize() const {
    const auto& s = sizes_.switchers;
    if (s.large) return {s.switchWidth, s.switchHeight};
    const float d = static_cast<float>(sizes_.D);
    // The casts drop the fraction: a D of 33 gives 92 by 42, which leaves room for the 39 high
    // knob of switchKnobSize().
    return {static_cast<int>(d * 2.8f), static_cast<int>(d * 1.3f)};
}

int32_t Theme::switchKnobSize() const {
    if (sizes_.switchers.large) return sizes_.switchers.knob;
    return static_cast<int32_t>(static_cast<float>(sizes_.D) * 1.2f);
}

int32_t Theme::sliderHandleSize() const {
    if (settingsList_.slider.large) return settingsList_.slider.handleWidth;
    return static_cast<int32_t>(static_cast<float>(sizes_.D) * 1.2f);
}

QString Theme::switchKnobIcon() const {
    return sizes_.switchers.large ? toString(settings::TemplateSizes::LargeKnobPicture) : QStringLiteral("icons/whiteCircle");
}

bool Theme::applyMode(int mode) {
    const settings::Mode m = modeFrom(mode);
    if (m == mode_) return false;
    mode_ = m;
    return true;
}

bool Theme::applyFontFactor(double factor) {
    // Written as a negation so that NaN is rejected too.
    if (!(factor > 0)) return false;
    const auto k = static_cast<float>(factor);
    // Compared after narrowing to float; the double 1.1 would never equal the stored float and
    // would signal a change every time.
    if (k == fontFactor_) return false;
    fontFactor_ = k;
    recompute();
    return true;
}

bool Theme::applyWindowSize(QSize physicalPixels) {
    if (physicalPixels.width() <= 0 || physicalPixels.height() <= 0 || physicalPixels == windowSize_) return false;
    windowSize_ = physicalPixels;
    recompute();
    return true;
}

bool Theme::applyDevicePixelRatio(qreal ratio) {
    if (!(ratio > 0) || qFuzzyCompare(ratio, devicePixelRatio_)) return false;
    devicePixelRatio_ = ratio;
    // No recompute() here: the tables are in physical pixels, and only fontUnits() divides by the
    // ratio.
    return true;
}

void Theme::setMode(int mode) {
    if (applyMode(mode)) emit changed();
}

void Theme::setFontFactor(double factor) {
    if (applyFontFactor(factor)) emit changed();
}

void Theme::setNewAchievements(bool on) {
    if (on == newAchievements_) return;
    newAchievements_ = on;
    emit changed();
}

void Theme::setWindowSize(QSize physicalPixels) {
    if (applyWindowSize(physicalPixels)) emit changed();
}

void Theme::setDevicePixelRatio(qreal ratio) {
    if (applyDevicePixelRatio(ratio)) emit changed();
}

// Both results are taken before the test, since a call placed after || would be skipped once the
// first returned true.
void Theme::followStore() {
    const bool mode = applyMode(static_cast<int>(driver::CsGlobals::mode));
    const bool factor = applyFontFactor(static_cast<double>(driver::CsGlobals::FontCoefficient));
    if (mode || factor) emit changed();
}

// Null ends the following and keeps the last sizes.
void Theme::followWindow(QWindow* window) {
    if (window_) disconnect(window_, nullptr, this, nullptr);
    window_ = window;
    if (!window) return;
    connect(window, &QWindow::widthChanged, this, &Theme::updateFromWindow);
    connect(window, &QWindow::heightChanged, this, &Theme::updateFromWindow);
    connect(window, &QWindow::screenChanged, this, &Theme::updateFromWindow);
    updateFromWindow();
}

void Theme::updateFromWindow() {
    if (!window_) return;
    const qreal ratio = window_->devicePixelRatio();
    // Qt reports device-independent sizes: 1280 by 720 at ratio 1.5 becomes 1920 by 1080.
    const QSize physical(qRound(window_->width() * ratio), qRound(window_->height() * ratio));
    const bool r = applyDevicePixelRatio(ratio);
    const bool s = applyWindowSize(physical);
    if (r || s) emit changed();
}

void Theme::recompute() {
    const int32_t w = windowSize_.width();
    const int32_t h = windowSize_.height();
    // A desktop window has no status or navigation bar over it.
    platform_ = settings::platformMetrics(h, 0, 0);
    // platform_ must be set first, as the three layouts below take it.
    fixed_ = settings::fixedParts(platform_, w, h);
    sizes_ = settings::templateSizes(platform_, fontFactor_, w, h);
    settingsList_ = settings::settingsListLayout(platform_, fontFactor_, w, h);
}

// The name alone selects the look; mode_ is not consulted.
QVariantMap Theme::look(const QString& templateName) const {
    const QByteArray name = templateName.toUtf8();
    const settings::TemplateLook& l = settings::lookFor(std::string_view(name.constData(), static_cast<size_t>(name.size())));
    return {
        {QStringLiteral("stem"), toString(l.stem)},
        {QStringLiteral("mode"), static_cast<int>(l.mode)},
        {QStringLiteral("known"), l.known},
        {QStringLiteral("background"), toColor(l.background)},
        {QStringLiteral("text"), toColor(l.text)},
        {QStringLiteral("secondaryText"), toColor(l.secondaryText)},
        {QStringLiteral("accent"), toColor(l.accent)},
        {QStringLiteral("onAccent"), toColor(l.onAccent)},
        {QStringLiteral("track"), toColor(l.track)},
        {QStringLiteral("separator"), toColor(l.separator)},
        {QStringLiteral("link"), toColor(l.link)},
        {QStringLiteral("highlight"), toColor(l.highlight)},
        {QStringLiteral("border"), toColor(l.border)},
        {QStringLiteral("playIcon"), toString(l.playIcon)},
        {QStringLiteral("pauseIcon"), toString(l.pauseIcon)},
    };
}

}  // namespace parlevo::app
