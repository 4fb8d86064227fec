// The bus tray on a desktop's session bus: exports the item and its menu under a name of
// their own, offers the item to the desktop's item watcher, offers it again whenever a
// watcher appears (a tray host that restarted), and follows whether a host shows items.
#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QObject>
#include <QString>
#include <functional>

#include "BusTray.h"

class CDBusMenuExporter;
class CStatusNotifierItem;
class QDBusServiceWatcher;

class CStatusNotifierTray : public QObject, public CBusTray {
    Q_OBJECT
public:
    static constexpr const char* kItemPath = "/StatusNotifierItem";
    static constexpr const char* kMenuPath = "/MenuBar";
    // How long the start waits for a watcher that does not answer, in milliseconds.
    static constexpr int kCallTimeout = 1000;

    CStatusNotifierTray(const QDBusConnection& bus, const Content& content, Callbacks callbacks);
    ~CStatusNotifierTray() override;

    // Whether the item and its menu are on the bus; without them there is nothing to offer.
    bool Exported() const { return m_itemExported && (m_menuExported || !m_hasMenu); }
    bool Active() const override { return m_watcher && m_registered && m_host; }

private Q_SLOTS:
    void OnHostsChanged();

private:
    void OnWatcherOwnerChanged(const QString& newOwner);
    void Offer(bool wait);
    static QDBusMessage HostQuery();
    void TakeHostAnswer(const QDBusPendingCall& answered);
    void Follow(const QDBusPendingCall& call, bool wait,
                std::function<void(const QDBusPendingCall&)> done);
    void Update(const std::function<void()>& change);

    QDBusConnection m_bus;
    Callbacks m_callbacks;
    CStatusNotifierItem* m_item = nullptr;
    CDBusMenuExporter* m_menu = nullptr;
    QDBusServiceWatcher* m_watch = nullptr;
    QString m_service;
    bool m_ownService = false;
    bool m_hasMenu = false;
    bool m_itemExported = false;
    bool m_menuExported = false;
    bool m_watcher = false;     // the desktop's item watcher is on the bus
    bool m_registered = false;  // it has taken the item
    bool m_host = false;        // it says a host shows items
    unsigned m_generation = 0;  // answers from a watcher that has gone since are dropped
};
