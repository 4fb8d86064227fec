// A QMenu on the session bus, as tray hosts that draw the menu themselves read it: each
// entry, submenus too, under an id that stays while the entry does, kept current as the
// menu changes, and a host's click turned into the entry's own trigger.
#pragma once

#include <QDBusContext>
#include <QDBusVariant>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <optional>

#include "DBusMenuTypes.h"

class QAction;
class QMenu;

class CDBusMenuExporter : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.canonical.dbusmenu")
    Q_PROPERTY(uint Version READ Version)
    Q_PROPERTY(QString TextDirection READ TextDirection)
    Q_PROPERTY(QString Status READ Status)
    Q_PROPERTY(QStringList IconThemePath READ IconThemePath)

public:
    static constexpr int kRootId = 0;

    // The exporter follows `menu` while both live; it does not own it.
    explicit CDBusMenuExporter(QMenu* menu, QObject* parent = nullptr);
    ~CDBusMenuExporter() override;

    uint Version() const { return 3; }
    QString TextDirection() const;
    QString Status() const { return QStringLiteral("normal"); }
    QStringList IconThemePath() const { return {}; }

    // The layout's revision: it grows whenever entries come, go or move.
    uint Revision() const { return m_revision; }
    // Item `id` with its sub-items `depth` levels down (-1 all, 0 none), its properties
    // cut to `names` (all when empty), as hosts were last told; nullopt for an unknown id.
    std::optional<DBusMenuLayoutItem> Layout(int id, int depth, const QStringList& names) const;
    std::optional<QVariantMap> Properties(int id, const QStringList& names = {}) const;
    // A host's event on item `id`: "clicked" triggers the entry on a later turn of the
    // event loop, "closed" ends the showing of a menu. False for an unknown id.
    bool HandleEvent(int id, const QString& eventId);
    // Compares the menu with what hosts were last told and signals the difference: a new
    // revision when entries came, went or moved, else the changed properties. Runs by
    // itself on the turn after the menu changes.
    void Refresh();

public Q_SLOTS:
    // The interface's methods; each looks at the menu as it is now.
    uint GetLayout(int parentId, int recursionDepth, const QStringList& propertyNames,
                   DBusMenuLayoutItem& layout);
    QList<DBusMenuItem> GetGroupProperties(const QList<int>& ids, const QStringList& propertyNames);
    QDBusVariant GetProperty(int id, const QString& name);
    void Event(int id, const QString& eventId, const QDBusVariant& data, uint timestamp);
    QList<int> EventGroup(const QList<DBusMenuEvent>& events);
    bool AboutToShow(int id);
    QList<int> AboutToShowGroup(const QList<int>& ids, QList<int>& idErrors);

Q_SIGNALS:
    void ItemsPropertiesUpdated(const QList<DBusMenuItem>& updatedProps,
                                const QList<DBusMenuItemKeys>& removedProps);
    void LayoutUpdated(uint revision, int parent);
    void ItemActivationRequested(int id, uint timestamp);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Node {
        int parent = -1;
        QList<int> children;
        QVariantMap properties;
        QPointer<QAction> action;  // null for the root
        QPointer<QMenu> menu;      // the root's menu, or the entry's submenu
    };
    using Nodes = QHash<int, Node>;

    Nodes Walk();
    void AddEntries(QMenu* menu, int parent, Nodes& nodes, QSet<const QMenu*>& seen);
    int IdOf(const QAction* action);
    void QueueRefresh();
    void ShowMenu(int id);
    void ReplyUnknownId(int id);

    QPointer<QMenu> m_menu;
    QHash<const QAction*, int> m_ids;
    int m_nextId = kRootId + 1;
    Nodes m_nodes;
    uint m_revision = 1;
    bool m_refreshQueued = false;
};
