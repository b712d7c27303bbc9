#pragma once
// The settings screen for QML: its rows as a list model (kind, action, templateName, caption, value,
// isOn, switchColour, leftEnabled, rightEnabled), the typing speed, and the taps, drags and switch
// changes forwarded to the screen model.
#include <QColor>
#include <QtQml/qqmlregistration.h>
#include <functional>

#include "models/ListAdapter.h"
#include "platform/Changed.h"
#include "settings/WorkWithSettings.h"

namespace parlevo::app {

class SettingsScreen : public ListAdapter {
    Q_OBJECT
    QML_NAMED_ELEMENT(SettingsModel)
    QML_UNCREATABLE("the game's settings")
    Q_PROPERTY(double speed READ speed NOTIFY speedChanged)
    Q_PROPERTY(double speedMin READ speedMin CONSTANT)
    Q_PROPERTY(double speedMax READ speedMax CONSTANT)
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(bool developer READ developer CONSTANT)
public:
    // kind: "plain", "switch", "hint", "caption", "slider", "mode", "font", "filler", "button";
    // action: a number for setSwitch and tap.
    enum Role { Kind = Qt::UserRole + 1, Action, Template, Caption, Value, On, SwitchColour, LeftEnabled, RightEnabled };
    SettingsScreen(settings::WorkWithSettings& model, QObject* parent);

    double speed() const;
    double speedMin() const { return settings::WorkWithSettings::SpeedMin; }
    double speedMax() const { return settings::WorkWithSettings::SpeedMax; }
    QString title() const;
    bool developer() const { return model_.developer(); }

    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    Q_INVOKABLE void setSwitch(int action, bool on);
    Q_INVOKABLE void tap(int action);
    Q_INVOKABLE void setSpeed(double value);
    Q_INVOKABLE void modeLeft();
    Q_INVOKABLE void modeRight();
    Q_INVOKABLE void fontLeft();
    Q_INVOKABLE void fontRight();
    Q_INVOKABLE void openInfo();

    // Runs after every input (the host's frame and events).
    std::function<void()> afterInput;

signals:
    void speedChanged();

protected:
    size_t size() const override { return model_.rows().size(); }

private:
    void done();
    settings::WorkWithSettings& model_;
    platform::Changed::Listening speed_;
};

}  // namespace parlevo::app
