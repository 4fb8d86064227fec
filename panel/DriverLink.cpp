#include "DriverLink.h"

#include <QCoreApplication>
#include <cstring>

#include "AppMessageEvent.h"
#include "driver/Drv.h"
#include "driver/ZivuUsbNotificator.h"
#include "platform/DeviceInterfaceWatcher.h"
#include "wire/NotificationCodes.h"

namespace {

constexpr std::size_t kMinInterfaceNameLength = 5;

// Posted to itself when a drain batch ran out before the driver did.
const QEvent::Type kDrainContinueEvent = static_cast<QEvent::Type>(QEvent::registerEventType());
// Posted to itself for the one reconnect or reload that the events so far ask for.
const QEvent::Type kRefreshEvent = static_cast<QEvent::Type>(QEvent::registerEventType());
// Posted to itself when a request found a connection broken.
const QEvent::Type kConnectionLostEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

}  // namespace

CDriverLink::CDriverLink(CDrv& drv, CZivuUsbNotificator& notificator)
    : m_drv(drv), m_notificator(notificator), m_reconnectWatch(ZIVU_DRIVER_NAME) {
    connect(&m_reconnectWatch, &CDriverReconnectWatch::RetryNow, this,
            &CDriverLink::QueueReconnect);
    m_refreshTimer.setSingleShot(true);
    m_refreshTimer.setTimerType(Qt::PreciseTimer);  // never before the spacing is over
    connect(&m_refreshTimer, &QTimer::timeout, this, &CDriverLink::Refresh);
}

CDriverLink::~CDriverLink() {
    Stop();
    m_drv.SetBrokenHandler(nullptr);
    m_drv.Close();
}

void CDriverLink::Open() {
    platform::SetDeviceRequestTimeout(kDriverAnswerLimit);
    // Requests run on this thread, so the handlers run here too; posting keeps the page
    // that made the request out of the reconnect.
    const auto postLost = [this] {
        if (!m_lostQueued.exchange(true))
            QCoreApplication::postEvent(this, new QEvent(kConnectionLostEvent));
    };
    m_drv.SetBrokenHandler(postLost);
    m_notificator.SetBrokenHandler(postLost);

    m_drv.Open(ZIVU_DRIVER_NAME);  // the status is not looked at
    // No window to post to yet: the notificator drops events until Attach.
    if (DriverAnswers() && !m_notificator.IsRunning()) StartNotificator(nullptr);
}

void CDriverLink::Attach() {
    m_notificator.SetTarget(this, WM_APP_DRIVER_EVENT, 0, 0);
    // Before the window is first shown: at most the one wait of the driver's open.
    if (DriverAnswers() && !m_notificator.IsRunning()) m_notificator.Start(ZIVU_DRIVER_NAME);
    WatchConnection();
}

void CDriverLink::Stop() {
    m_stopped = true;
    m_notificator.Stop();  // waits for the thread within its limit; the status is ignored
    // No posting after this: SetTarget and the thread's posting share the lock.
    m_notificator.SetTarget(nullptr, 0, 0, 0);
    m_notificator.SetBrokenHandler(nullptr);
    m_refreshTimer.stop();
    m_reconnectWatch.Disarm();
    disconnect(&m_reconnectWatch, nullptr, this, nullptr);
}

void CDriverLink::StartNotificator(IMessageTarget* target) {
    m_notificator.SetTarget(target, WM_APP_DRIVER_EVENT, 0, 0);
    m_notificator.Start(ZIVU_DRIVER_NAME);
}

bool CDriverLink::DriverAnswers() {
    // A driver that let the open wait in vain (stopped, or its queue full) would only
    // make the notificator's connection wait as long again; the reconnect watch tries
    // once it answers, or its socket is made anew.
    return m_drv.IsOpen() && !m_drv.IsBroken();
}

void CDriverLink::OnDeviceChange(std::uint32_t eventType, const char* name) {
    if (!name || std::strlen(name) < kMinInterfaceNameLength) return;
    if (eventType != platform::kDeviceArrival && eventType != platform::kDeviceRemoveComplete)
        return;
    // A driver that has not answered yet would only be given one more connection to
    // leave unanswered; the reconnect after its answer reads the devices anyway.
    if (m_drv.IsUnanswered() && m_reconnectWatch.IsWatchingAnswer()) return;
    m_reconnectWanted = true;
    ScheduleRefresh();
}

void CDriverLink::QueueReconnect() {
    m_reconnectWanted = true;
    m_refreshTimer.stop();
    PostRefresh();
}

void CDriverLink::ScheduleRefresh() {
    if (m_refreshPosted || m_refreshTimer.isActive()) return;
    if (m_sinceRefresh.isValid()) {
        const auto left = m_reloadSpacing - std::chrono::milliseconds(m_sinceRefresh.elapsed());
        if (left.count() > 0) {
            m_refreshTimer.start(left);
            return;
        }
    }
    PostRefresh();
}

// Posted rather than run here, so that the window's own events come first and every
// event of this turn is covered.
void CDriverLink::PostRefresh() {
    if (m_refreshPosted) return;
    m_refreshPosted = true;
    QCoreApplication::postEvent(this, new QEvent(kRefreshEvent));
}

void CDriverLink::Refresh() {
    if (m_stopped || m_refreshTimer.isActive() || m_refreshPosted) return;
    if (m_reconnectWanted) {
        m_reconnectWanted = m_reloadWanted = false;  // the reconnect reloads the pages too
        ReconnectAndReload();
    } else if (m_reloadWanted) {
        m_reloadWanted = false;
        emit ReloadWanted();
    } else {
        return;
    }
    m_sinceRefresh.start();
}

void CDriverLink::ReconnectAndReload() {
    // The notificator goes with the connection it was started on: a driver that restarted
    // would never signal its event again.
    m_notificator.Stop();
    m_drv.Close();
    const std::uint32_t status = m_drv.Open(ZIVU_DRIVER_NAME);
    if (status == ZIVU_STATUS_SUCCESS) StartNotificator(this);
    m_lostShown = false;
    m_reloadPending = false;  // the reload below covers what the old connection queued
    emit ReloadWanted();      // with the connection closed the pages show their failed state
    WatchConnection();
}

void CDriverLink::WatchConnection() {
    if (!m_drv.IsOpen()) {
        m_reconnectWatch.WaitForDriver();
    } else if (m_drv.IsUnanswered()) {
        m_reconnectWatch.WaitForAnswer(m_drv.WaitHandle());
    } else if (!m_drv.IsBroken()) {
        m_reconnectWatch.Disarm();
    }
    // A connection that hung up has posted its loss; that handler reconnects.
}

void CDriverLink::UpdateLinkState() {
    DriverLinkState state = DriverLinkState::Connected;
    if (!m_drv.IsOpen() || (m_drv.IsBroken() && !m_drv.IsUnanswered()))
        state = DriverLinkState::Absent;
    else if (m_drv.IsUnanswered())
        state = DriverLinkState::Unanswered;
    else if (m_drv.m_Devices.IsEmpty())
        state = DriverLinkState::NoDevices;
    if (state == m_linkState) return;
    m_linkState = state;
    emit LinkStateChanged(state);
}

void CDriverLink::OnConnectionLost() {
    m_lostQueued = false;
    const bool modelBroken = m_drv.IsBroken();
    const bool notificatorBroken = m_notificator.IsBroken();
    if (!modelBroken && !notificatorBroken) return;  // a reconnect came in between
    if ((modelBroken && !m_drv.IsUnanswered()) ||
        (notificatorBroken && !m_notificator.IsUnanswered())) {
        QueueReconnect();  // the driver hung up: it may be back already
        return;
    }
    // Not answering: nothing more is asked until the connection that waited in vain
    // gets its late answer (or hangs up).
    const std::intptr_t waiting =
        m_notificator.IsUnanswered() ? m_notificator.WaitHandle() : m_drv.WaitHandle();
    m_drv.Break(platform::DeviceTimeoutStatus());
    if (!m_lostShown) {
        m_lostShown = true;
        emit ReloadWanted();  // every request fails at once: the pages show no driver
    }
    m_reconnectWatch.WaitForAnswer(waiting);
}

void CDriverLink::OnDriverEvent() {
    // A driver known not to answer is not waited for again; the reconnect after its
    // answer reloads everything.
    if (m_drv.IsUnanswered()) return;
    for (int read = 0; read < kDrainBatch; ++read) {
        _DRIVER_NOTIFICATION record{};
        if (m_notificator.GetNotification(record) != ZIVU_STATUS_SUCCESS) {
            // Dry: one reload for every change the queue held, on a later turn so that
            // the window's own events come first, spaced from the last one. A broken
            // connection leaves the pages to the reconnect instead.
            if (m_reloadPending && !m_notificator.IsBroken()) {
                m_reloadWanted = true;
                ScheduleRefresh();
            }
            m_reloadPending = false;
            return;
        }
        if (wire::IsChangeNotification(record.EventCode)) m_reloadPending = true;
    }
    if (!m_drainQueued) {
        m_drainQueued = true;
        QCoreApplication::postEvent(this, new QEvent(kDrainContinueEvent));
    }
}

void CDriverLink::customEvent(QEvent* event) {
    if (event->type() == AppMessageEventType(WM_APP_DRIVER_EVENT)) {
        m_driverEventQueued = false;
        OnDriverEvent();
    } else if (event->type() == kRefreshEvent) {
        m_refreshPosted = false;
        Refresh();
    } else if (event->type() == kDrainContinueEvent) {
        m_drainQueued = false;
        OnDriverEvent();
    } else if (event->type() == kConnectionLostEvent) {
        if (!m_stopped) OnConnectionLost();
    } else {
        QObject::customEvent(event);
    }
}

void CDriverLink::PostToTarget(std::uint32_t message, std::uint32_t wParam, std::uint32_t lParam) {
    // One driver event waiting is enough: its drain reads everything queued by then. A
    // notificator that signals faster than the window drains would otherwise fill the
    // event queue and starve the window's own events.
    if (message == WM_APP_DRIVER_EVENT && m_driverEventQueued.exchange(true)) return;
    QCoreApplication::postEvent(this, new CAppMessageEvent(message, wParam, lParam));
}
