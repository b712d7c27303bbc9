/*
 * Shows the settings model's rows to QML and forwards the player's input to it. Row counts and row
 * changes go through ListAdapter and describe the same rows that data() reads, while the typing
 * speed is a global with a signal of its own. An input method changes the model first and then
 * calls done(), so the host's callback runs on the new state.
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
    // The switch has no default, so a compiler can warn about a kind left out; this return covers
    // a value outside the enum.
    return QStringLiteral("plain");
}

// QML hands over plain numbers, so the range is checked before the cast to Action. The check
// relies on the order of the enum: None just below the usable actions and Restart last. An action
// placed after Restart would be ignored.
bool knownAction(int action) {
    return action > static_cast<int>(Model::Action::None) && action <= static_cast<int>(Model::Action::Restart);
}
}  // namespace

SettingsScreen::SettingsScreen(Model& model, QObject* parent) : ListAdapter(model.rowChanges, parent), model_(model) {
    // The factor label is written as numbers are in the player's language.
    const QString point = QLocale().decimalPoint();
    // Only a separator of one ASCII character fits the cast to char, such as the German comma;
    // otherwise the model keeps its own.
    if (point.size() == 1 && point.at(0).unicode() < 128) model_.decimalSeparator = static_cast<char>(point.at(0).unicode());
    speed_ = driver::CsGlobals::speedTyping.changed.listen([this] { emit speedChanged(); });
}

double SettingsScreen::speed() const { return static_cast<double>(driver::CsGlobals::speedTyping.get()); }

QString SettingsScreen::title() const { return qstr(Model::Title); }

QVariant SettingsScreen::data(const QModelIndex& index, int role) const {
    // An invalid or child index gives an empty value, which keeps the row access below in bounds.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) return {};
    const Model::Row& r = model_.rows()[static_cast<size_t>(index.row())];
    switch (role) {
        case Kind: return kindName(r.kind);
        case Action: return static_cast<int>(r.action);
        case Template: return qstr(r.templateName);
        case Qt::DisplayRole:
        case Caption: return qstr(r.caption);
        case Value: return qstr(r.value);
        case On: return r.on;
        case SwitchColour: return QColor(r.switchColour.r, r.switchColour.g, r.switchColour.b, r.switchColour.a);
        case LeftEnabled: return r.leftEnabled;
        case RightEnabled: return r.rightEnabled;
        default: return {};
    }
}

// QML delegates bind by these names, and some differ from the enum: On is isOn, Template is
// templateName.
QHash<int, QByteArray> SettingsScreen::roleNames() const {
    return {{Kind, "kind"},   {Action, "action"}, {Template, "templateName"},         {Caption, "caption"},        {Value, "value"},
            {On, "isOn"},       {SwitchColour, "switchColour"}, {LeftEnabled, "leftEnabled"}, {RightEnabled, "rightEnabled"}};
}

void SettingsScreen::done() {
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

// QML sees a new speed only once the global itself announces it.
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
