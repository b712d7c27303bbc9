/*
 * Wraps the story overlay for QML without copying its state: the getters read the overlay live,
 * and one signal serves all four properties, so any change makes QML read them again.
 */
#pragma once
// The story's full-screen picture for QML: up or not, the picture, its opacity and growth.
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include "chat/opacityChange.h"
#include "platform/Changed.h"

namespace parlevo::app {

class StoryOverlay : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(OverlayModel)
    QML_UNCREATABLE("the game's story picture")
    Q_PROPERTY(bool shown READ shown NOTIFY changed)
    Q_PROPERTY(QString picture READ picture NOTIFY changed)
    Q_PROPERTY(double opacity READ opacity NOTIFY changed)
    Q_PROPERTY(double scale READ scale NOTIFY changed)
public:
    StoryOverlay(chat::opacityChange& overlay, QObject* parent);

    bool shown() const { return overlay_.shown; }
    QString picture() const;
    double opacity() const { return overlay_.opacity; }
    // QML's scale is one factor for both axes, so scaleX alone is read.
    double scale() const { return overlay_.scaleX; }

signals:
    void changed();

private:
    // Held by reference: the overlay must outlive this object.
    chat::opacityChange& overlay_;
    platform::Changed::Listening listening_;
};

}  // namespace parlevo::app
