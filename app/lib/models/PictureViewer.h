#pragma once
// The picture viewer on top for QML: whether one is open, what it shows (picture, sizes, centre and
// scale in physical pixels, the panel, the strip, how many are stacked), and the touches on it.
#include <QObject>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <functional>

#include "chat/ListChanges.h"
#include "chat/PictureViewers.h"

namespace parlevo::app {

class PictureViewer : public QObject, public chat::ListListener {
    Q_OBJECT
    QML_NAMED_ELEMENT(ViewerModel)
    QML_UNCREATABLE("the game's picture viewers")
    Q_PROPERTY(bool open READ open NOTIFY changed)
    // picture, width, height, strip, elementWidth, elementHeight, x, y, scale, panel, depth.
    Q_PROPERTY(QVariantMap shown READ shown NOTIFY changed)
public:
    PictureViewer(chat::PictureViewers& viewers, std::function<void()> afterInput, QObject* parent);
    ~PictureViewer() override;

    bool open() const { return viewers_.top() != nullptr; }
    QVariantMap shown() const;

    // Touches in physical pixels; `taps` is 2 for a double tap.
    Q_INVOKABLE void touchBegan(double x, double y, int taps);
    Q_INVOKABLE void touchMoved(double x, double y);
    Q_INVOKABLE void touchEnded(double x, double y);
    Q_INVOKABLE void close();

    // chat::ListListener: a viewer opened, closed or changed.
    void changed(const chat::ListChange& change) override;

signals:
    void changed();

private:
    void done();
    chat::PictureViewers& viewers_;
    std::function<void()> afterInput_;
};

}  // namespace parlevo::app
