#include "DriverReconnectWatch.h"

CDriverReconnectWatch::CDriverReconnectWatch(const char* driverName, QObject* parent)
    : QObject(parent), m_driverName(driverName) {
    m_retryTimer.setSingleShot(true);
    connect(&m_retryTimer, &QTimer::timeout, this, &CDriverReconnectWatch::RetryNow);
}

CDriverReconnectWatch::~CDriverReconnectWatch() = default;

bool CDriverReconnectWatch::WatchObject() {
    if (m_objectNotifier) return false;
    if (!m_objectWatcher.Watch(m_driverName)) return false;  // device arrivals still retry
    m_objectNotifier = std::make_unique<CHandleNotifier>(m_objectWatcher.WaitHandle());
    connect(m_objectNotifier.get(), &CHandleNotifier::Activated, this,
            &CDriverReconnectWatch::OnObjectEvents);
    return true;
}

void CDriverReconnectWatch::OnObjectEvents() {
    if (!m_objectWatcher.TakeAppeared()) return;
    m_retriesLeft = kRetries;
    m_retryTimer.stop();
    emit RetryNow();
}

void CDriverReconnectWatch::WaitForDriver() {
    m_answerNotifier.reset();
    // The driver may have made its socket between the failed attempt and the new watch:
    // one more attempt closes that gap.
    if (WatchObject()) {
        m_retryTimer.start(0);
    } else if (m_retriesLeft > 0 && !m_retryTimer.isActive()) {
        m_retryTimer.start(kFirstRetryMs << (kRetries - m_retriesLeft));
        --m_retriesLeft;
    }
}

void CDriverReconnectWatch::WaitForAnswer(std::intptr_t connection) {
    WatchObject();
    m_retryTimer.stop();
    m_retriesLeft = 0;
    m_answerNotifier.reset();
    if (connection < 0) return;
    m_answerNotifier = std::make_unique<CHandleNotifier>(connection);
    connect(m_answerNotifier.get(), &CHandleNotifier::Activated, this, [this] {
        // Once is enough: the answer stays unread until the connection is closed.
        m_answerNotifier->SetEnabled(false);
        emit RetryNow();
    });
}

void CDriverReconnectWatch::Disarm() {
    m_retryTimer.stop();
    m_retriesLeft = 0;
    m_answerNotifier.reset();
    m_objectNotifier.reset();
    m_objectWatcher.Stop();
}
