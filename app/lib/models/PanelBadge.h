#pragma once
// What the panel markers show for QML: the unread badge on the back buttons (shown, text, icon)
// and the opacity of the new-achievement indicator behind the list's cup.
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include "driver/mainComposition.h"
#include "platform/Changed.h"

namespace parlevo::app {

class PanelBadge : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(BadgeModel)
    QML_UNCREATABLE("the game's panel markers")
    Q_PROPERTY(bool shown READ shown NOTIFY changed)
    Q_PROPERTY(QString text READ text NOTIFY changed)
    Q_PROPERTY(QString icon READ icon NOTIFY changed)
    Q_PROPERTY(double starOpacity READ starOpacity NOTIFY changed)
public:
    PanelBadge(driver::mainComposition& driver, QObject* parent);

    bool shown() const { return driver_.panelMarker->shown; }
    QString text() const;
    QString icon() const;
    // 0 to 1.
    double starOpacity() const { return driver_.starOpacity / 255.0; }

signals:
    void changed();

private:
    driver::mainComposition& driver_;
    platform::Changed::Listening marker_;
    platform::Changed::Listening star_;
};

}  // namespace parlevo::app
