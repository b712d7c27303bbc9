#include "models/PanelBadge.h"

#include "models/Presentation.h"

namespace parlevo::app {

PanelBadge::PanelBadge(driver::mainComposition& driver, QObject* parent) : QObject(parent), driver_(driver) {
    marker_ = driver_.panelMarker.changed.listen([this] { emit changed(); });
    star_ = driver_.starOpacity.changed.listen([this] { emit changed(); });
}

QString PanelBadge::text() const { return qstr(driver_.panelMarker->text); }

QString PanelBadge::icon() const { return resourceUrl(driver_.panelMarker->sprite); }

}  // namespace parlevo::app
