/*
 * Puts the topmost viewer before QML and passes the touches down to it. A touch looks up top()
 * afresh, goes to that viewer and then runs the host's callback. Changes among the viewers come
 * back through changed(), whose signal makes QML read shown() again.
 */
#include "models/PictureViewer.h"

#include "chat/ImageFullScreen.h"
#include "models/Presentation.h"

namespace parlevo::app {

PictureViewer::PictureViewer(chat::PictureViewers& viewers, std::function<void()> afterInput, QObject* parent)
    : QObject(parent), viewers_(viewers), afterInput_(std::move(afterInput)) {
    viewers_.changes.add(this);
}

// The list of listeners refers to this object, so it has to leave before it dies; viewers_ must
// therefore outlive it.
PictureViewer::~PictureViewer() { viewers_.changes.remove(this); }

void PictureViewer::changed(const chat::ListChange&) { emit changed(); }

QVariantMap PictureViewer::shown() const {
    const chat::ImageFullScreen* v = viewers_.top();
    // With no viewer open QML gets an empty map, where each key reads as undefined.
    if (!v) return {};
    return {{QStringLiteral("picture"), v->pictureName.empty() ? QString() : resourceUrl(v->picture)},
            {QStringLiteral("width"), static_cast<double>(v->width)},
            {QStringLiteral("height"), static_cast<double>(v->height)},
            {QStringLiteral("strip"), static_cast<double>(v->stripHeight)},
            {QStringLiteral("elementWidth"), static_cast<double>(v->elementWidth)},
            {QStringLiteral("elementHeight"), static_cast<double>(v->elementHeight)},
            {QStringLiteral("x"), static_cast<double>(v->view.position.x)},
            {QStringLiteral("y"), static_cast<double>(v->view.position.y)},
            {QStringLiteral("scale"), static_cast<double>(v->view.scale)},
            {QStringLiteral("panel"), v->view.panelIsVisible},
            {QStringLiteral("depth"), static_cast<int>(viewers_.viewers.size())}};
}

// Runs even when no viewer was open, since the handlers call it outside their null check.
void PictureViewer::done() {
    if (afterInput_) afterInput_();
}

void PictureViewer::touchBegan(double x, double y, int taps) {
    if (chat::ImageFullScreen* v = viewers_.top()) v->touchBegan(static_cast<float>(x), static_cast<float>(y), taps);
    done();
}

void PictureViewer::touchMoved(double x, double y) {
    if (chat::ImageFullScreen* v = viewers_.top()) v->touchMoved(static_cast<float>(x), static_cast<float>(y));
    done();
}

void PictureViewer::touchEnded(double x, double y) {
    if (chat::ImageFullScreen* v = viewers_.top()) v->touchEnded(static_cast<float>(x), static_cast<float>(y));
    done();
}

void PictureViewer::close() {
    if (chat::ImageFullScreen* v = viewers_.top()) v->close();
    done();
}

}  // namespace parlevo::app
