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
    // In steps of 1/StarSteps: the window is drawn again only when the step changes, not for each
    // of the pulse's sixty changes a second (which kept a software-drawn window busy).
    Q_PROPERTY(double starOpacity READ starOpacity NOTIFY starChanged)
public:
    PanelBadge(driver::mainComposition& driver, QObject* parent);

    bool shown() const { return driver_.panelMarker->shown; }
    QString text() const;
    QString icon() const;
    static constexpr int StarSteps = 12;
    // 0 to 1, in steps of 1/StarSteps.
    double starOpacity() const { return static_cast<double>(star()) / StarSteps; }

signals:
    void changed();
    void starChanged();

private:
    driver::mainComposition& driver_;
    platform::Changed::Listening marker_;
    platform::Changed::Listening star_;
    int shownStar_ = 0;
    int star() const;
};

}  // namespace parlevo::app
