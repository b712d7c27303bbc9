#pragma once
// Pictures of the resource store multiplied by a colour, as the colour tables give icons a tint
// ("image://tinted/96969648/icons/backArrow": red, green, blue, opacity, then the resource).
#include <QQuickImageProvider>

namespace parlevo::app {

class TintedImages final : public QQuickImageProvider {
public:
    TintedImages() : QQuickImageProvider(QQuickImageProvider::Image) {}
    QImage requestImage(const QString& id, QSize* size, const QSize& requestedSize) override;

    // The address QML gives an Image for that icon and tint.
    static QString address(const QString& resource, const QColor& tint);
    // The picture times the tint, channel by channel.
    static QImage tint(const QImage& picture, const QColor& tint);
};

}  // namespace parlevo::app
