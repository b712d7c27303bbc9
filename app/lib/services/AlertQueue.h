#pragma once
// The game's alert dialogs as a queue the window draws (qml/AlertDialog.qml): the front alert is
// shown; an alert shown while another is open waits behind it. Pressing a button closes the alert,
// then runs its action.
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <deque>
#include <string>
#include <vector>

#include "platform/Services.h"

namespace parlevo::app {

class AlertQueue : public QObject, public platform::Alerts {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("the game's alerts")
    Q_PROPERTY(bool open READ isOpen NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString message READ message NOTIFY changed)
    Q_PROPERTY(QStringList labels READ labels NOTIFY changed)
    // For each button, whether its action throws something away for good.
    Q_PROPERTY(QVariantList destructive READ destructive NOTIFY changed)
public:
    explicit AlertQueue(QObject* parent = nullptr) : QObject(parent) {}

    // An alert without actions gets a single "ОК" that only closes it, so it can always be closed.
    void show(const std::string& title, const std::string& message, std::vector<platform::AlertAction> actions) override;

    bool isOpen() const { return !queue_.empty(); }
    QString title() const;
    QString message() const;
    QStringList labels() const;
    QVariantList destructive() const;
    // Alerts open, the front one included.
    size_t size() const { return queue_.size(); }

    // The button at that position of the front alert: closes the alert, then runs the action (which
    // may show another alert). A position without a button, or no alert, is logged and ignored.
    Q_INVOKABLE void press(int index);
    // The back key: the front alert closes as if declined, running none of its actions.
    Q_INVOKABLE void dismiss();

signals:
    void changed();

private:
    struct Alert {
        std::string title;
        std::string message;
        std::vector<platform::AlertAction> actions;
    };
    std::deque<Alert> queue_;
};

}  // namespace parlevo::app
