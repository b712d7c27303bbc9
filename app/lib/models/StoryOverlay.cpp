/*
 * Passes the overlay's changes on to QML and gives an address only for a picture that was found.
 */
#include "models/StoryOverlay.h"

#include "models/Presentation.h"

namespace parlevo::app {

StoryOverlay::StoryOverlay(chat::opacityChange& overlay, QObject* parent) : QObject(parent), overlay_(overlay) {
    listening_ = overlay_.changed.listen([this] { emit changed(); });
}

QString StoryOverlay::picture() const { return overlay_.pictureFound ? resourceUrl(overlay_.picture) : QString(); }

}  // namespace parlevo::app
