// The records of the tray item interface on the session bus: an icon picture as hosts
// take it, and the tool tip.
#pragma once

#include <QByteArray>
#include <QList>
#include <QMetaType>
#include <QString>

class QDBusArgument;
class QIcon;

// One picture of the icon: (iiay), width, height and the pixels as ARGB32 in network
// byte order, row by row, not premultiplied.
struct SniIconPixmap {
    int width = 0;
    int height = 0;
    QByteArray argb;
};
using SniIconPixmaps = QList<SniIconPixmap>;

// (sa(iiay)ss): an icon name, its pictures, the title and a longer text.
struct SniToolTip {
    QString iconName;
    SniIconPixmaps pixmaps;
    QString title;
    QString text;
};

Q_DECLARE_METATYPE(SniIconPixmap)
Q_DECLARE_METATYPE(SniToolTip)

QDBusArgument& operator<<(QDBusArgument& arg, const SniIconPixmap& pixmap);
const QDBusArgument& operator>>(const QDBusArgument& arg, SniIconPixmap& pixmap);
QDBusArgument& operator<<(QDBusArgument& arg, const SniToolTip& tip);
const QDBusArgument& operator>>(const QDBusArgument& arg, SniToolTip& tip);

// `icon` drawn at each of `sizes` (square, in pixels) as hosts want it.
SniIconPixmaps SniPixmaps(const QIcon& icon, const QList<int>& sizes);

// Makes the records above known to Qt D-Bus; call before exporting an item.
void RegisterStatusNotifierTypes();
