// Build-time tool: the application icon in the sizes of the hicolor icon theme.
// icon_sizes SOURCE.png HICOLOR_DIR NAME SIZE... writes HICOLOR_DIR/<S>x<S>/apps/NAME.png for each size.
#include <QDir>
#include <QImage>
#include <QString>

#include <cstdio>

// Takes the sizes from argv[4] onwards one at a time, checking, scaling and saving each before
// looking at the next, so a bad later size leaves the earlier icons written. Exit code 2 means
// wrong arguments, 1 a picture or folder that could not be read or written.
int main(int argc, char** argv) {
    if (argc < 5) {
        std::fprintf(stderr, "usage: %s SOURCE.png HICOLOR_DIR NAME SIZE...\n", argv[0]);
        return 2;
    }
    const QImage source(QString::fromLocal8Bit(argv[1]));
    if (source.isNull()) {
        std::fprintf(stderr, "icon_sizes: %s is not a readable picture\n", argv[1]);
        return 1;
    }
    const QString root = QString::fromLocal8Bit(argv[2]);
    const QString name = QString::fromLocal8Bit(argv[3]);
    for (int i = 4; i < argc; ++i) {
        bool ok = false;
        const int size = QString::fromLocal8Bit(argv[i]).toInt(&ok);
        if (!ok || size <= 0 || size > source.width() || size > source.height()) {
            std::fprintf(stderr, "icon_sizes: size %s is not between 1 and the source's %dx%d\n", argv[i],
                         source.width(), source.height());
            return 2;
        }
        // Both %2 marks take the same number: size 48 gives ROOT/48x48/apps.
        const QString folder = QStringLiteral("%1/%2x%2/apps").arg(root).arg(size);
        if (!QDir().mkpath(folder)) {
            std::fprintf(stderr, "icon_sizes: cannot make %s\n", qPrintable(folder));
            return 1;
        }
        // The size check above leaves only shrinking. The aspect ratio is kept, so a 512x256
        // source at size 48 becomes 48x24, not a square.
        const QImage scaled = source.convertToFormat(QImage::Format_ARGB32)
                                  .scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        const QString file = folder + QLatin1Char('/') + name + QStringLiteral(".png");
        if (!scaled.save(file, "PNG")) {
            std::fprintf(stderr, "icon_sizes: cannot write %s\n", qPrintable(file));
            return 1;
        }
    }
    return 0;
}
