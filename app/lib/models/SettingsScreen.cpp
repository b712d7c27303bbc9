/*
 * Mirrors the settings model for QML and forwards input to it. Each input method calls the model
 * and then done, which runs sync and afterwards the host's afterInput callback. sync compares the
 * model's revision and the global typing speed with the values last announced, and only on a
 * difference rebuilds the row maps or emits a signal. Code that changes the settings by another
 * route has to call sync itself for QML to hear of it.
 */
#include "models/SettingsScreen.h"

#include <QLocale>
#include <QVariantMap>

#include "driver/CsGlobals.h"
#include "models/Presentation.h"

namespace parlevo::app {

using Model = settings::WorkWithSettings;

namespace {
QString kindName(Model::RowKind kind) {
    switch (kind) {
        case Model::RowKind::Plain: return QStringLiteral("plain");
        case Model::RowKind::Switch: return QStringLiteral("switch");
        case Model::RowKind::Hint: return QStringLiteral("hint");
        case Model::RowKind::Caption: return QStringLiteral("caption");
        case Model::RowKind::Slider: return QStringLiteral("slider");
        case Model::RowKind::ModeSelector: return QStringLiteral("mode");
        case Model::RowKind::FontSelector: return QStringLiteral("font");
        case Model::RowKind::Filler: return QStringLiteral("filler");
        case Model::RowKind::Button: return QStringLiteral("button");
    }
    return QStringLiteral("plain");
}

// QML sends actions as bare ints, so the range is tested before the cast to the enum: above None,
// up to and including Restart. An action numbered past Restart would be ignored.
bool knownAction(int action) {
    return action > static_cast<int>(Model::Action::None) && action <= static_cast<int>(Model::Action::Restart);
}
}  // namespace

SettingsScreen::SettingsScreen(Model& model, QObject* parent) : QObject(parent), model_(model) {
    // The factor label is written as numbers are in the player's language.
    const QString point = QLocale().decimalPoint();
    // The model takes a single char, so only a one-character ASCII separator is passed on, such as
    // the German comma; otherwise the model's own setting stays. This precedes sync, which builds
    // the first rows.
    if (point.size() == 1 && point.at(0).unicode() < 128) model_.decimalSeparator = static_cast<char>(point.at(0).unicode());
    sync();
}

// Reads the global directly; speed_ only remembers the value last announced.
double SettingsScreen::speed() const { return static_cast<double>(driver::CsGlobals::speedTyping); }

QString SettingsScreen::title() const { return qstr(Model::Title); }

void SettingsScreen::rebuild() {
    rows_.clear();
    for (const Model::Row& r : model_.rows()) {
        rows_.push_back(QVariantMap{
            {QStringLiteral("kind"), kindName(r.kind)},
            {QStringLiteral("action"), static_cast<int>(r.action)},
            {QStringLiteral("template"), qstr(r.templateName)},
            {QStringLiteral("caption"), qstr(r.caption)},
            {QStringLiteral("value"), qstr(r.value)},
            {QStringLiteral("on"), r.on},
            {QStringLiteral("switchColour"), QColor(r.switchColour.r, r.switchColour.g, r.switchColour.b, r.switchColour.a)},
            {QStringLiteral("leftEnabled"), r.leftEnabled},
            {QStringLiteral("rightEnabled"), r.rightEnabled},
        });
    }
}

void SettingsScreen::sync() {
    // revision_ starts at the largest uint64_t, so the call in the constructor fills the rows even
    // for a model still at revision 0.
    if (model_.revision != revision_) {
        revision_ = model_.revision;
        // The rows are replaced before the signal, since a binding rereads them as soon as it
        // hears it.
        rebuild();
        emit rowsChanged();
    }
    if (driver::CsGlobals::speedTyping != speed_) {
        speed_ = driver::CsGlobals::speedTyping;
        emit speedChanged();
    }
}

void SettingsScreen::done() {
    sync();
    if (afterInput) afterInput();
}

void SettingsScreen::setSwitch(int action, bool on) {
    if (!knownAction(action)) return;
    model_.changeSwitch(static_cast<Model::Action>(action), on);
    done();
}

void SettingsScreen::tap(int action) {
    if (!knownAction(action)) return;
    model_.tap(static_cast<Model::Action>(action));
    done();
}

void SettingsScreen::setSpeed(double value) {
    model_.valueChangeCheck(value);
    done();
}

void SettingsScreen::modeLeft() {
    model_.changeModeLeft();
    done();
}

void SettingsScreen::modeRight() {
    model_.changeModeRight();
    done();
}

void SettingsScreen::fontLeft() {
    model_.ChangeFontLeft();
    done();
}

void SettingsScreen::fontRight() {
    model_.ChangeFontRight();
    done();
}

void SettingsScreen::openInfo() {
    model_.openInfo();
    done();
}

}  // namespace parlevo::app
