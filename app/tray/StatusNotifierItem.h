// The panel's item as a tray host reads it from the session bus: a short id, the
// category, the title, the icon in the sizes hosts draw, the tip, where its menu is, and
// the host's clicks passed on.
#pragma once

#include <QDBusObjectPath>
#include <QIcon>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

#include "BusTray.h"
#include "StatusNotifierTypes.h"

class CStatusNotifierItem : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierItem")
    Q_PROPERTY(QString Category READ Category)
    Q_PROPERTY(QString Id READ Id)
    Q_PROPERTY(QString Title READ Title)
    Q_PROPERTY(QString Status READ Status)
    Q_PROPERTY(int WindowId READ WindowId)
    Q_PROPERTY(QString IconThemePath READ NoName)
    Q_PROPERTY(QDBusObjectPath Menu READ Menu)
    Q_PROPERTY(bool ItemIsMenu READ ItemIsMenu)
    Q_PROPERTY(QString IconName READ IconName)
    Q_PROPERTY(SniIconPixmaps IconPixmap READ IconPixmap)
    Q_PROPERTY(QString OverlayIconName READ NoName)
    Q_PROPERTY(SniIconPixmaps OverlayIconPixmap READ NoPixmaps)
    Q_PROPERTY(QString AttentionIconName READ NoName)
    Q_PROPERTY(SniIconPixmaps AttentionIconPixmap READ NoPixmaps)
    Q_PROPERTY(QString AttentionMovieName READ NoName)
    Q_PROPERTY(SniToolTip ToolTip READ ToolTip)

public:
    // The sizes, in pixels, in which the icon's pictures are offered: panels from 16 px
    // up, and the larger ones that hosts scale down.
    static const QList<int> kIconSizes;

    CStatusNotifierItem(const CBusTray::Content& content, const QDBusObjectPath& menu,
                        std::function<void(CBusTray::Click)> clicked, QObject* parent = nullptr);

    QString Category() const { return QStringLiteral("Hardware"); }
    QString Id() const { return m_id; }
    QString Title() const { return m_title; }
    QString Status() const { return QStringLiteral("Active"); }
    int WindowId() const { return 0; }
    QDBusObjectPath Menu() const { return m_menu; }
    bool ItemIsMenu() const { return false; }
    QString IconName() const;
    SniIconPixmaps IconPixmap() const;
    SniToolTip ToolTip() const { return {QString(), {}, m_tip, QString()}; }
    QString NoName() const { return {}; }
    SniIconPixmaps NoPixmaps() const { return {}; }

public Q_SLOTS:
    void Activate(int x, int y);
    void SecondaryActivate(int x, int y);
    void ContextMenu(int x, int y);
    void Scroll(int delta, const QString& orientation);

Q_SIGNALS:
    void NewTitle();
    void NewIcon();
    void NewAttentionIcon();
    void NewOverlayIcon();
    void NewToolTip();
    void NewStatus(const QString& status);

private:
    QString m_id;
    QString m_title;
    QString m_tip;
    QIcon m_icon;
    // Made when a host first asks: a start where no host reads the item renders nothing,
    // looks nothing up in the icon theme and loads no SVG renderer.
    mutable std::optional<QString> m_iconName;
    mutable std::optional<SniIconPixmaps> m_pixmaps;
    QDBusObjectPath m_menu;
    std::function<void(CBusTray::Click)> m_clicked;
};
