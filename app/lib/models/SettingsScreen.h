#pragma once
// The settings screen for QML: its rows as a list of maps, the typing speed, and the taps, drags
// and switch changes forwarded to the screen model.
#include <QColor>
#include <QObject>
#include <QVariantList>
#include <functional>

#include "settings/WorkWithSettings.h"

namespace parlevo::app {

class SettingsScreen final : public QObject {
    Q_OBJECT
    // Each row: kind ("plain", "switch", "hint", "caption", "slider", "mode", "font", "filler",
    // "button"), action (a number for setSwitch and tap), template, caption, value, on,
    // switchColour, leftEnabled, rightEnabled.
    Q_PROPERTY(QVariantList rows READ rows NOTIFY rowsChanged)
    Q_PROPERTY(double speed READ speed NOTIFY speedChanged)
    Q_PROPERTY(double speedMin READ speedMin CONSTANT)
    Q_PROPERTY(double speedMax READ speedMax CONSTANT)
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(bool developer READ developer CONSTANT)
public:
    SettingsScreen(settings::WorkWithSettings& model, QObject* parent);

    QVariantList rows() const { return rows_; }
    double speed() const;
    double speedMin() const { return settings::WorkWithSettings::SpeedMin; }
    double speedMax() const { return settings::WorkWithSettings::SpeedMax; }
    QString title() const;
    bool developer() const { return model_.developer(); }

    Q_INVOKABLE void setSwitch(int action, bool on);
    Q_INVOKABLE void tap(int action);
    Q_INVOKABLE void setSpeed(double value);
    Q_INVOKABLE void modeLeft();
    Q_INVOKABLE void modeRight();
    Q_INVOKABLE void fontLeft();
    Q_INVOKABLE void fontRight();
    Q_INVOKABLE void openInfo();

    // Announces what changed in the model since the last call.
    void sync();
    // Runs after every input (the host's frame and property update).
    std::function<void()> afterInput;

signals:
    void rowsChanged();
    void speedChanged();

private:
    void rebuild();
    void done();
    settings::WorkWithSettings& model_;
    QVariantList rows_;
    uint64_t revision_ = ~0ull;
    float speed_ = -1;
};

}  // namespace parlevo::app
