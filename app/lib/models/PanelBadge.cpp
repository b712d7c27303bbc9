/*
 * Relays the panel marker and the star's opacity to QML, the opacity only when its rounded step
 * moves.
 */
#include "models/PanelBadge.h"

#include <algorithm>
#include <cmath>

#include "models/Presentation.h"

namespace parlevo::app {

PanelBadge::PanelBadge(driver::mainComposition& driver, QObject* parent) : QObject(parent), driver_(driver) {
    marker_ = driver_.panelMarker.changed.listen([this] { emit changed(); });
    shownStar_ = star();
    star_ = driver_.starOpacity.changed.listen([this] {
        const int now = star();
        if (now == shownStar_) return;
        shownStar_ = now;
        emit starChanged();
    });
}

int PanelBadge::star() const {
    // An opacity of 128 gives 128 / 255 * 12 = 6.02, so step 6; the clamp keeps the step within 0
    // to 12.
    return static_cast<int>(std::lround(std::clamp(driver_.starOpacity.get() / 255.0, 0.0, 1.0) * StarSteps));
}

QString PanelBadge::text() const { return qstr(driver_.panelMarker->text); }

QString PanelBadge::icon() const { return resourceUrl(driver_.panelMarker->sprite); }

}  // namespace parlevo::app
