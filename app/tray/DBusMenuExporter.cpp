/*
 * Mirrors a QMenu tree, submenus included, as a table of nodes keyed by ids, and answers the menu
 * interface's calls from that table. Walk rebuilds the table from the live menu, with IdOf keeping
 * each action's id. Refresh compares the result with m_nodes, the table hosts were last told, and
 * signals either a new layout revision or the changed properties. The event filter on each walked
 * menu queues one Refresh per burst of changes, and each bus getter refreshes first. Clicks and
 * open or close events go back to the live actions and menus through guarded pointers.
 */
#include "DBusMenuExporter.h"

#include <QAction>
#include <QActionEvent>
#include <QDBusError>
#include <QGuiApplication>
#include <QMenu>
#include <algorithm>

#include "DBusMenuProperties.h"

// Walking here gives the actions their ids and m_nodes its tree before any host asks; nothing is
// signalled, since no host has been told anything yet.
CDBusMenuExporter::CDBusMenuExporter(QMenu* menu, QObject* parent) : QObject(parent), m_menu(menu) {
    m_nodes = Walk();
}

CDBusMenuExporter::~CDBusMenuExporter() = default;

QString CDBusMenuExporter::TextDirection() const {
    return QGuiApplication::layoutDirection() == Qt::RightToLeft ? QStringLiteral("rtl")
                                                                 : QStringLiteral("ltr");
}

// An action keeps its id for as long as it stays in m_ids, and a new one takes the next counter
// value, which only grows, so ids are not reused. Example: the root is 0 and two actions are 1 and
// 2; when action 1 leaves and another is added, the newcomer gets 3.
int CDBusMenuExporter::IdOf(const QAction* action) {
    const auto it = m_ids.constFind(action);
    if (it != m_ids.cend()) return *it;
    const int id = m_nextId++;
    m_ids.insert(action, id);
    return id;
}

CDBusMenuExporter::Nodes CDBusMenuExporter::Walk() {
    Nodes nodes;
    Node root;
    root.menu = m_menu;
    root.properties.insert(QStringLiteral("children-display"), QStringLiteral("submenu"));
    nodes.insert(kRootId, root);
    QSet<const QMenu*> seen;
    if (m_menu) AddEntries(m_menu, kRootId, nodes, seen);
    // An entry that left the menu gives up its id: a later action at the same address
    // must not inherit it.
    for (auto it = m_ids.begin(); it != m_ids.end();)
        it = nodes.contains(*it) ? std::next(it) : m_ids.erase(it);
    return nodes;
}

// The walk is depth first, and each entry's id goes onto its parent's children in actions() order,
// so a reordered menu changes a children list and Refresh counts it as a new layout.
void CDBusMenuExporter::AddEntries(QMenu* menu, int parent, Nodes& nodes,
                                   QSet<const QMenu*>& seen) {
    seen.insert(menu);
    menu->installEventFilter(this);  // installing again does not add a second filter
    for (QAction* action : menu->actions()) {
        const int id = IdOf(action);
        if (nodes.contains(id)) continue;  // an action in two menus of the tree shows once
        Node node;
        node.parent = parent;
        node.action = action;
        node.properties = DBusMenuProperties(*action);
        QMenu* submenu = action->menu<QMenu*>();
        // A menu that holds itself, or an ancestor, would nest without end.
        if (submenu && !seen.contains(submenu)) node.menu = submenu;
        nodes.insert(id, node);
        nodes[parent].children.append(id);
        // An entry whose submenu was already seen keeps a null menu and is exported with no
        // children.
        if (node.menu) AddEntries(submenu, id, nodes, seen);
    }
}

bool CDBusMenuExporter::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::ActionAdded:
        case QEvent::ActionRemoved:
        case QEvent::ActionChanged:
            QueueRefresh();
            break;
        default:
            break;
    }
    return QObject::eventFilter(watched, event);
}

// Example: adding five actions in one function sends five ActionAdded events but queues one call,
// which runs once control is back in the event loop. A Refresh run by a bus call in between leaves
// the flag set; the queued one still runs and finds nothing new.
void CDBusMenuExporter::QueueRefresh() {
    if (m_refreshQueued) return;
    m_refreshQueued = true;
    // One comparison for a burst of changes, once the menu has settled.
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_refreshQueued = false;
            Refresh();
        },
        Qt::QueuedConnection);
}

void CDBusMenuExporter::Refresh() {
    Nodes nodes = Walk();
    // Equal sizes, with every new id already known, mean the same ids. The parent and the ordered
    // children list of each id then decide whether the shape is unchanged.
    bool layoutChanged = nodes.size() != m_nodes.size();
    for (auto it = nodes.cbegin(); !layoutChanged && it != nodes.cend(); ++it) {
        const auto before = m_nodes.constFind(it.key());
        layoutChanged = before == m_nodes.cend() || before->parent != it->parent ||
                        before->children != it->children;
    }
    // A changed shape skips the property diff, because hosts re-read everything through GetLayout
    // after LayoutUpdated.
    if (layoutChanged) {
        m_nodes = std::move(nodes);
        ++m_revision;
        emit LayoutUpdated(m_revision, kRootId);
        return;
    }
    QList<DBusMenuItem> updated;
    QList<DBusMenuItemKeys> removed;
    QList<int> ids = nodes.keys();
    std::sort(ids.begin(), ids.end());
    for (const int id : ids) {
        const QVariantMap& now = nodes[id].properties;
        const QVariantMap& before = m_nodes[id].properties;
        DBusMenuItem changed{id, {}};
        for (auto p = now.cbegin(); p != now.cend(); ++p)
            if (before.value(p.key()) != p.value()) changed.properties.insert(p.key(), p.value());
        DBusMenuItemKeys gone{id, {}};
        // A key that vanished has gone back to its default. Example: an entry that is hidden and
        // then shown again drops "visible", so that name is sent as removed and hosts fall back to
        // true.
        for (auto p = before.cbegin(); p != before.cend(); ++p)
            if (!now.contains(p.key())) gone.names.append(p.key());
        if (!changed.properties.isEmpty()) updated.append(changed);
        if (!gone.names.isEmpty()) removed.append(gone);
    }
    m_nodes = std::move(nodes);
    if (!updated.isEmpty() || !removed.isEmpty()) emit ItemsPropertiesUpdated(updated, removed);
}

std::optional<DBusMenuLayoutItem> CDBusMenuExporter::Layout(int id, int depth,
                                                            const QStringList& names) const {
    const auto it = m_nodes.constFind(id);
    if (it == m_nodes.cend()) return std::nullopt;
    DBusMenuLayoutItem item{id, DBusMenuFilter(it->properties, names), {}};
    // Any negative depth means all levels: -5 becomes -1 for the children and stays -1 below them.
    // Depth 2 gives children at 1 and grandchildren at 0, which carry no children.
    if (depth != 0)
        for (const int child : it->children)
            if (auto sub = Layout(child, depth < 0 ? -1 : depth - 1, names))
                item.children.append(*sub);
    return item;
}

std::optional<QVariantMap> CDBusMenuExporter::Properties(int id, const QStringList& names) const {
    const auto it = m_nodes.constFind(id);
    if (it == m_nodes.cend()) return std::nullopt;
    return DBusMenuFilter(it->properties, names);
}

bool CDBusMenuExporter::HandleEvent(int id, const QString& eventId) {
    const auto it = m_nodes.constFind(id);
    if (it == m_nodes.cend()) return false;
    const QPointer<QAction> action = it->action;
    const QPointer<QMenu> menu = it->menu;
    if (eventId == QLatin1String("clicked")) {
        // Later, as a click in the menu would: the host's call returns first, and an entry
        // that ends the program does not end it inside the call.
        if (action && action->isEnabled() && !menu)
            QMetaObject::invokeMethod(action, &QAction::trigger, Qt::QueuedConnection);
    } else if (eventId == QLatin1String("closed")) {
        // Code tied to aboutToHide runs as if the widget menu had closed. Event ids other than
        // these two are accepted and ignored.
        if (menu) emit menu->aboutToHide();
    }
    return true;
}

void CDBusMenuExporter::ShowMenu(int id) {
    // A menu that fills itself as it opens does so now, before the host reads it.
    if (const QPointer<QMenu> menu = m_nodes.value(id).menu) emit menu->aboutToShow();
}

// Only a call over the bus gets the error reply, which Qt sends in place of the method's return
// value; local callers see only the return value.
void CDBusMenuExporter::ReplyUnknownId(int id) {
    if (calledFromDBus())
        sendErrorReply(QDBusError::InvalidArgs, QStringLiteral("no menu item %1").arg(id));
}

uint CDBusMenuExporter::GetLayout(int parentId, int recursionDepth,
                                  const QStringList& propertyNames, DBusMenuLayoutItem& layout) {
    Refresh();
    if (auto item = Layout(parentId, recursionDepth, propertyNames))
        layout = *item;
    else
        ReplyUnknownId(parentId);
    return m_revision;
}

QList<DBusMenuItem> CDBusMenuExporter::GetGroupProperties(const QList<int>& ids,
                                                          const QStringList& propertyNames) {
    Refresh();
    QList<int> wanted = ids;
    if (wanted.isEmpty()) {  // none named: every item
        wanted = m_nodes.keys();
        std::sort(wanted.begin(), wanted.end());
    }
    QList<DBusMenuItem> items;
    for (const int id : wanted)
        if (auto properties = Properties(id, propertyNames)) items.append({id, *properties});
    return items;
}

QDBusVariant CDBusMenuExporter::GetProperty(int id, const QString& name) {
    Refresh();
    const auto properties = Properties(id);
    if (!properties) {
        ReplyUnknownId(id);
        return QDBusVariant(0);
    }
    // Defaults are left out of the stored map, so a missing name falls back to its default: an
    // absent "enabled" gives true. A name the interface lacks gives an invalid value and an error.
    const QVariant value = properties->value(name, DBusMenuDefault(name));
    if (!value.isValid()) {
        if (calledFromDBus())
            sendErrorReply(QDBusError::InvalidArgs, QStringLiteral("no property %1").arg(name));
        return QDBusVariant(0);
    }
    return QDBusVariant(value);
}

void CDBusMenuExporter::Event(int id, const QString& eventId, const QDBusVariant& /*data*/,
                              uint /*timestamp*/) {
    if (!HandleEvent(id, eventId)) ReplyUnknownId(id);
}

QList<int> CDBusMenuExporter::EventGroup(const QList<DBusMenuEvent>& events) {
    QList<int> idErrors;
    for (const DBusMenuEvent& event : events)
        if (!HandleEvent(event.id, event.eventId)) idErrors.append(event.id);
    // An error is sent only when every event failed. With some known ids, the host gets the
    // unknown ones in the returned list, and an empty group is not an error.
    if (!events.isEmpty() && idErrors.size() == events.size() && calledFromDBus())
        sendErrorReply(QDBusError::InvalidArgs, QStringLiteral("no such menu items"));
    return idErrors;
}

// Returns true only when showing the menu moved the layout revision, which tells the host to
// re-read the layout. Property-only changes are still signalled but return false.
bool CDBusMenuExporter::AboutToShow(int id) {
    if (!m_nodes.contains(id)) {
        ReplyUnknownId(id);
        return false;
    }
    const uint before = m_revision;
    ShowMenu(id);
    // Handlers connected directly to aboutToShow have filled the menu by now, so this Refresh sees
    // what they added.
    Refresh();
    return m_revision != before;
}

QList<int> CDBusMenuExporter::AboutToShowGroup(const QList<int>& ids, QList<int>& idErrors) {
    const uint before = m_revision;
    QList<int> shown;
    for (const int id : ids) {
        if (!m_nodes.contains(id)) {
            idErrors.append(id);
            continue;
        }
        ShowMenu(id);
        shown.append(id);
    }
    Refresh();
    return m_revision != before ? shown : QList<int>{};
}
