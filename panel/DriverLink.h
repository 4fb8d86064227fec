// The panel's link to the driver, without any widget: opens the shared connection and the
// notificator's, drains the driver's notifications, turns device events and notifications
// into spaced reconnects and reloads, and recovers from a driver that hung up or stopped
// answering. What shows the driver's state connects ReloadWanted and reloads at once.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <cstdint>

#include "DriverNotice.h"
#include "DriverReconnectWatch.h"
#include "driver/MessageTarget.h"

class CDrv;
class CZivuUsbNotificator;

class CDriverLink : public QObject, public IMessageTarget {
    Q_OBJECT
public:
    // Notifications read per turn of the event loop; the rest wait for a later turn, so
    // a driver that never runs out of notifications cannot freeze the window.
    static constexpr int kDrainBatch = 64;
    // The longest the user-interface thread waits for one answer of the driver. A driver
    // that does not answer in time counts as gone until it answers again.
    static constexpr std::chrono::milliseconds kDriverAnswerLimit{500};
    // The least time between the end of one reload (or reconnect) that device events or
    // driver notifications asked for and the start of the next: while they keep coming the
    // window gets this much time to itself between two reloads. The first one after a
    // quiet spell starts at once, and the last one always comes.
    static constexpr std::chrono::milliseconds kReloadSpacing{200};

    // `drv` is the connection the pages read, `notificator` the one that waits for the
    // driver's events; both stay the caller's.
    CDriverLink(CDrv& drv, CZivuUsbNotificator& notificator);
    // Stops everything and closes `drv`.
    ~CDriverLink() override;

    // Opens the driver and starts the notificator, which posts nothing before Attach.
    void Open();
    // The window exists: notifications reach the link from now on, and a link without a
    // working connection waits for the driver.
    void Attach();
    // Stops the notificator, the reconnect watch and the refresh; no reconnects after it.
    void Stop();

    // A device interface event; only arrivals and removals with a name count, and all of
    // them in one turn of the event loop give one reconnect on a later one, no sooner than
    // the reload spacing allows.
    void OnDeviceChange(std::uint32_t eventType, const char* name);
    // Reads the pending driver notifications (at most kDrainBatch this turn) and, once
    // the queue has run dry, wants one reload for all the changes it held.
    void OnDriverEvent();
    // A connection broke: a driver that hung up is reconnected; one that did not answer
    // is asked nothing more until it answers again, and the pages show no driver.
    void OnConnectionLost();
    // Closes both connections, opens the driver again, restarts the notificator on the
    // new connection and wants a reload (which shows the no-driver state on failure).
    void ReconnectAndReload();

    // Reads how the link stands after the pages read the driver; LinkStateChanged on a
    // change.
    void UpdateLinkState();
    DriverLinkState LinkState() const { return m_linkState; }

    void SetReloadSpacing(std::chrono::milliseconds spacing) { m_reloadSpacing = spacing; }
    const CDriverReconnectWatch& ReconnectWatch() const { return m_reconnectWatch; }

    // Thread-safe: posts the message to the user-interface thread.
    void PostToTarget(std::uint32_t message, std::uint32_t wParam, std::uint32_t lParam) override;

signals:
    // The pages should read the driver again, now.
    void ReloadWanted();
    // The driver appeared, went, stopped answering, or its devices came or went.
    void LinkStateChanged(DriverLinkState state);

protected:
    void customEvent(QEvent* event) override;

private:
    // Connected and not known to leave requests unanswered.
    bool DriverAnswers();
    // Starts the notificator on a connection of its own, posting to `target` (none yet
    // while the window does not exist); a failure is left to the next arrival.
    void StartNotificator(IMessageTarget* target);
    // A reconnect at once, on the next turn (the driver came back or hung up).
    void QueueReconnect();
    // The reconnect or reload that events asked for, as soon as the spacing allows.
    void ScheduleRefresh();
    void PostRefresh();
    void Refresh();
    // Arms the reconnect watch to suit the connection as the last attempt left it.
    void WatchConnection();

    CDrv& m_drv;
    CZivuUsbNotificator& m_notificator;
    CDriverReconnectWatch m_reconnectWatch;
    bool m_drainQueued = false;    // a continuation of the drain is waiting in the queue
    bool m_reloadPending = false;  // the drain read a change; reload once it runs dry
    bool m_reconnectWanted = false;
    bool m_reloadWanted = false;
    bool m_refreshPosted = false;  // the refresh event is waiting in the queue
    QTimer m_refreshTimer;         // single shot: the spacing since the last refresh
    QElapsedTimer m_sinceRefresh;  // from the end of the last refresh
    std::chrono::milliseconds m_reloadSpacing = kReloadSpacing;
    std::atomic<bool> m_driverEventQueued{false};  // set by the notificator's thread
    bool m_lostShown = false;  // the pages show that the connection went unanswered
    std::atomic<bool> m_lostQueued{false};
    bool m_stopped = false;  // Stop ran: no reconnects any more
    DriverLinkState m_linkState = DriverLinkState::Absent;
};
