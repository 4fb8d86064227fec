/*
 * Implements CBusTray over the StatusNotifierItem protocol on the session bus. The constructor
 * exports the item and, when there is a menu, the menu exporter at fixed paths. It then takes a
 * bus name and listens for the watcher coming and going and for its host signals, and offers the
 * item at once, waiting for the answer, when a watcher is present. The answers to the offer and to
 * the host query set m_registered and m_host, and a new watcher resets them and offers again.
 * Update reports any flip of Active() through activeChanged, and m_generation drops answers meant
 * for a watcher that has since gone.
 */
#include "StatusNotifierTray.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <cstdio>

#include "DBusMenuExporter.h"
#include "DBusMenuTypes.h"
#include "StatusNotifierItem.h"
#include "StatusNotifierTypes.h"

namespace {

const QString kWatcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString kWatcherPath = QStringLiteral("/StatusNotifierWatcher");
const QString kWatcherInterface = QStringLiteral("org.kde.StatusNotifierWatcher");
// Slots, signals and properties are all exported, so that both the Q_PROPERTY values and the
// interface methods reach hosts.
constexpr auto kExport = QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals |
                         QDBusConnection::ExportAllProperties;

QDBusMessage WatcherCall(const QString& interface, const QString& method) {
    return QDBusMessage::createMethodCall(kWatcherService, kWatcherPath, interface, method);
}

}  // namespace

// Returns null without a connected session bus, or when Exported() reports that the tray is not on
// the bus.
std::unique_ptr<CBusTray> CBusTray::Create(const Content& content, Callbacks callbacks) {
    const QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return nullptr;
    auto tray = std::make_unique<CStatusNotifierTray>(bus, content, std::move(callbacks));
    if (!tray->Exported()) return nullptr;
    return tray;
}

CStatusNotifierTray::CStatusNotifierTray(const QDBusConnection& bus, const Content& content,
                                         Callbacks callbacks)
    : m_bus(bus), m_callbacks(std::move(callbacks)), m_hasMenu(content.menu != nullptr) {
    RegisterDBusMenuTypes();
    RegisterStatusNotifierTypes();
    m_menu = new CDBusMenuExporter(content.menu, this);
    m_item = new CStatusNotifierItem(
        content, QDBusObjectPath(content.menu ? kMenuPath : "/NO_DBUSMENU"),
        [this](Click click) {
            if (m_callbacks.clicked) m_callbacks.clicked(click);
        },
        this);
    m_itemExported = m_bus.registerObject(kItemPath, m_item, kExport);
    m_menuExported = content.menu && m_bus.registerObject(kMenuPath, m_menu, kExport);
    if (!Exported()) return;

    // The name hosts expect; the connection's own name where another item holds it.
    m_service =
        QStringLiteral("org.kde.StatusNotifierItem-%1-1").arg(QCoreApplication::applicationPid());
    m_ownService = m_bus.registerService(m_service);
    if (!m_ownService) m_service = m_bus.baseService();

    m_watch = new QDBusServiceWatcher(kWatcherService, m_bus,
                                      QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(m_watch, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString&, const QString&, const QString& newOwner) {
                OnWatcherOwnerChanged(newOwner);
            });
    for (const char* hostSignal :
         {"StatusNotifierHostRegistered", "StatusNotifierHostUnregistered"})
        m_bus.connect(kWatcherService, kWatcherPath, kWatcherInterface,
                      QString::fromLatin1(hostSignal), this, SLOT(OnHostsChanged()));

    // The watcher is asked about once, synchronously. An invalid reply counts as no watcher, and a
    // watcher that appears later is caught by the service watcher.
    const QDBusReply<bool> present = m_bus.interface()->isServiceRegistered(kWatcherService);
    m_watcher = present.isValid() && present.value();
    // At start the answer is waited for: whether a host shows the icon decides whether
    // "-hide" may hide the window.
    if (m_watcher) Offer(true);
}

// Disconnecting first stops host signals from reaching an object being destroyed. The service
// watcher and the pending-call watchers are children and are destroyed with it.
CStatusNotifierTray::~CStatusNotifierTray() {
    for (const char* hostSignal :
         {"StatusNotifierHostRegistered", "StatusNotifierHostUnregistered"})
        m_bus.disconnect(kWatcherService, kWatcherPath, kWatcherInterface,
                         QString::fromLatin1(hostSignal), this, SLOT(OnHostsChanged()));
    // The name going is what tells the watcher and its hosts that the item has gone.
    if (m_ownService) m_bus.unregisterService(m_service);
    // Only what this tray put there: a path that was taken stays its owner's.
    if (m_menuExported) m_bus.unregisterObject(kMenuPath);
    if (m_itemExported) m_bus.unregisterObject(kItemPath);
}

void CStatusNotifierTray::Follow(const QDBusPendingCall& call, bool wait,
                                 std::function<void(const QDBusPendingCall&)> done) {
    // Each answer is checked against the generation current when the call was made. If the watcher
    // changed meanwhile (0 when asked, 1 on arrival), done is skipped. With wait, this blocks
    // until the answer or the call's timeout; otherwise a watcher owned by this tray delivers the
    // answer and then deletes itself.
    const unsigned generation = m_generation;
    auto finish = [this, generation, done = std::move(done)](const QDBusPendingCall& answered) {
        if (generation == m_generation) done(answered);
    };
    if (wait) {
        // call is const; the copy refers to the same pending call and can be waited on.
        QDBusPendingCall waited = call;
        waited.waitForFinished();
        finish(waited);
        return;
    }
    auto* watcher = new QDBusPendingCallWatcher(call, this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [watcher, finish](QDBusPendingCallWatcher*) {
                finish(*watcher);
                watcher->deleteLater();
            });
}

void CStatusNotifierTray::Update(const std::function<void()>& change) {
    const bool before = Active();
    change();
    // activeChanged fires only on a flip; an answer that leaves Active() as it was stays silent.
    if (Active() != before && m_callbacks.activeChanged) m_callbacks.activeChanged(Active());
}

void CStatusNotifierTray::Offer(bool wait) {
    QDBusMessage offer =
        WatcherCall(kWatcherInterface, QStringLiteral("RegisterStatusNotifierItem"));
    offer << m_service;
    // Both at once, so that a start waits for a silent watcher only once.
    const QDBusPendingCall offered = m_bus.asyncCall(offer, kCallTimeout);
    const QDBusPendingCall asked = m_bus.asyncCall(HostQuery(), kCallTimeout);
    Follow(offered, wait, [this](const QDBusPendingCall& answered) {
        // A refused or unanswered offer is reported on stderr and leaves m_registered false.
        if (answered.isError())
            std::fprintf(stderr, "zel-usb-cpl: the tray did not take the icon: %s\n",
                         qPrintable(answered.error().message()));
        Update([&] { m_registered = !answered.isError(); });
    });
    Follow(asked, wait, [this](const QDBusPendingCall& answered) { TakeHostAnswer(answered); });
}

// Reads the watcher's IsStatusNotifierHostRegistered property through the standard Properties
// interface; the answer comes back wrapped in a variant.
QDBusMessage CStatusNotifierTray::HostQuery() {
    QDBusMessage ask =
        WatcherCall(QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    ask << kWatcherInterface << QStringLiteral("IsStatusNotifierHostRegistered");
    return ask;
}

void CStatusNotifierTray::TakeHostAnswer(const QDBusPendingCall& answered) {
    const QDBusReply<QDBusVariant> reply(answered);
    // A watcher that cannot say is taken to have a host: it is there for one.
    Update([&] { m_host = !reply.isValid() || reply.value().variant().toBool(); });
}

void CStatusNotifierTray::OnHostsChanged() {
    // Host signals are followed only while a watcher is known to own the name.
    if (!m_watcher) return;
    Follow(m_bus.asyncCall(HostQuery(), kCallTimeout), false,
           [this](const QDBusPendingCall& answered) { TakeHostAnswer(answered); });
}

void CStatusNotifierTray::OnWatcherOwnerChanged(const QString& newOwner) {
    // The generation is bumped before anything else, so that answers still in flight from the
    // previous owner are dropped. An empty newOwner means the watcher left, and a non-empty one
    // means it appeared or was replaced; in both cases the item starts out unregistered and
    // without a host.
    ++m_generation;
    Update([&] {
        m_watcher = !newOwner.isEmpty();
        m_registered = false;
        m_host = false;
    });
    // A new watcher knows nothing of the item: offer it again.
    if (m_watcher) Offer(false);
}
