/*
 * Serves icons to QML recoloured on request. address() packs the tint into eight hex digits ahead
 * of the resource path; requestImage() takes that string apart, then loads the file, scales it and
 * passes it to tint(). Both sides must keep the same layout, or ids are rejected or misread.
 */
#include "models/TintedImages.h"

#include <QColor>

#include "platform/Platform.h"

namespace parlevo::app {

QString TintedImages::address(const QString& resource, const QColor& tint) {
    return QStringLiteral("image://tinted/%1%2%3%4/%5")
        .arg(tint.red(), 2, 16, QLatin1Char('0'))
        .arg(tint.green(), 2, 16, QLatin1Char('0'))
        .arg(tint.blue(), 2, 16, QLatin1Char('0'))
        .arg(tint.alpha(), 2, 16, QLatin1Char('0'))
        .arg(resource);
}

QImage TintedImages::tint(const QImage& picture, const QColor& tint) {
    QImage out = picture.convertToFormat(QImage::Format_ARGB32);
    const int r = tint.red(), g = tint.green(), b = tint.blue(), a = tint.alpha();
    for (int y = 0; y < out.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            const QRgb p = line[x];
            // Dividing by 255 makes 255 the neutral factor and rounds down: 200 under a tint of
            // 150 gives 30000 / 255 = 117. ARGB32 is not premultiplied, so colour and opacity
            // scale independently.
            line[x] = qRgba(qRed(p) * r / 255, qGreen(p) * g / 255, qBlue(p) * b / 255, qAlpha(p) * a / 255);
        }
    }
    return out;
}

QImage TintedImages::requestImage(const QString& id, QSize* size, const QSize& requestedSize) {
    const qsizetype slash = id.indexOf(QLatin1Char('/'));
    // The first slash must follow exactly eight characters; toUInt then clears ok if they are not
    // hexadecimal. Either failure ends in a null image.
    bool ok = slash == 8;
    const uint rgba = ok ? id.left(8).toUInt(&ok, 16) : 0;
    QImage picture;
    if (ok) {
        if (const auto file = platform::current().resources->locate(id.mid(slash + 1).toStdString()))
            picture.load(QString::fromStdString(file->string()));
    }
    if (picture.isNull()) {
        if (size) *size = QSize();
        return {};
    }
    if (requestedSize.isValid() && !requestedSize.isEmpty())
        picture = picture.scaled(requestedSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    const QImage out = tint(picture, QColor(static_cast<int>(rgba >> 24), static_cast<int>((rgba >> 16) & 0xff),
                                            static_cast<int>((rgba >> 8) & 0xff), static_cast<int>(rgba & 0xff)));
    if (size) *size = out.size();
    return out;
}

}  // namespace parlevo::app
