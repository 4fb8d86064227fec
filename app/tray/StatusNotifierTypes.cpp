/*
 * Converts the tray item's icon pictures and tool tip to and from D-Bus structures, one field at a
 * time in the order of their signatures, and draws a QIcon into the pixel records hosts take.
 * RegisterStatusNotifierTypes makes these records known to Qt D-Bus before an item is exported.
 */
#include "StatusNotifierTypes.h"

#include <QDBusArgument>
#include <QDBusMetaType>
#include <QIcon>
#include <QImage>
#include <QtEndian>

// The fields go out in the order of (iiay); reading them back in any other order would mix up the
// fields.
QDBusArgument& operator<<(QDBusArgument& arg, const SniIconPixmap& pixmap) {
    arg.beginStructure();
    arg << pixmap.width << pixmap.height << pixmap.argb;
    arg.endStructure();
    return arg;
}

const QDBusArgument& operator>>(const QDBusArgument& arg, SniIconPixmap& pixmap) {
    arg.beginStructure();
    arg >> pixmap.width >> pixmap.height >> pixmap.argb;
    arg.endStructure();
    return arg;
}

QDBusArgument& operator<<(QDBusArgument& arg, const SniToolTip& tip) {
    arg.beginStructure();
    arg << tip.iconName << tip.pixmaps << tip.title << tip.text;
    arg.endStructure();
    return arg;
}

const QDBusArgument& operator>>(const QDBusArgument& arg, SniToolTip& tip) {
    arg.beginStructure();
    arg >> tip.iconName >> tip.pixmaps >> tip.title >> tip.text;
    arg.endStructure();
    return arg;
}

SniIconPixmaps SniPixmaps(const QIcon& icon, const QList<int>& sizes) {
    SniIconPixmaps pixmaps;
    for (const int size : sizes) {
        // At ratio 1: the host wants these pixels, whatever the scale of our own screen.
        QImage image = icon.pixmap(QSize(size, size), 1.0).toImage();
        // A size that yields no image is skipped, so the list can hold fewer pictures than
        // `sizes`.
        if (image.isNull()) continue;
        // The aspect ratio is kept, so a record may be narrower or shorter than `size`; the record
        // stores the image's own width and height.
        if (image.size() != QSize(size, size))
            image = image.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        image = image.convertToFormat(QImage::Format_ARGB32);
        SniIconPixmap pixmap{image.width(), image.height(), {}};
        // Multiplying in qsizetype keeps large sizes from overflowing int.
        pixmap.argb.resize(qsizetype(image.width()) * image.height() * 4);
        auto* out = reinterpret_cast<uchar*>(pixmap.argb.data());
        for (int y = 0; y < image.height(); ++y) {
            const auto* row = reinterpret_cast<const quint32*>(image.constScanLine(y));
            // The pixel is read as the native word 0xAARRGGBB; big-endian storage puts A, R, G, B
            // in that byte order on any host.
            for (int x = 0; x < image.width(); ++x, out += 4) qToBigEndian(row[x], out);
        }
        pixmaps.append(pixmap);
    }
    return pixmaps;
}

void RegisterStatusNotifierTypes() {
    qDBusRegisterMetaType<SniIconPixmap>();
    qDBusRegisterMetaType<SniIconPixmaps>();
    qDBusRegisterMetaType<SniToolTip>();
}
