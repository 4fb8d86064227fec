// Tells the view when to try the driver again while it has no working connection: when
// the driver's socket appears (followed by a few quick retries for a driver that has
// bound its socket but is not listening yet), or when a connection that went unanswered
// turns readable or hangs up. Armed only while needed: no wake-ups while connected, and
// none at all while nothing changes.
#pragma once

#include <QObject>
#include <QTimer>
#include <cstdint>
#include <memory>

#include "HandleNotifier.h"
#include "platform/DeviceObjectWatcher.h"

class CDriverReconnectWatch : public QObject {
    Q_OBJECT
public:
    // Retries after the socket appeared, each after twice the delay of the one before.
    static constexpr int kRetries = 6;
    static constexpr int kFirstRetryMs = 20;

    explicit CDriverReconnectWatch(const char* driverName, QObject* parent = nullptr);
    ~CDriverReconnectWatch() override;

    // The last attempt found no driver, or one that refused: wait for its socket, and
    // retry soon while a retry sequence that its appearance began is not used up.
    void WaitForDriver();
    // The driver took a request on `connection` but did not answer it: wait for the
    // answer (or the hang-up) that shows it runs again, and for a new socket meanwhile.
    void WaitForAnswer(std::intptr_t connection);
    // Connected: nothing to watch.
    void Disarm();

    bool IsWatchingDriver() const { return m_objectNotifier != nullptr; }
    // Waiting for the answer of a driver that did not answer in time (not yet arrived).
    bool IsWatchingAnswer() const { return m_answerNotifier && m_answerNotifier->IsEnabled(); }

signals:
    void RetryNow();

private:
    bool WatchObject();  // true when it was not armed before
    void OnObjectEvents();

    const char* m_driverName;
    platform::DeviceObjectWatcher m_objectWatcher;
    std::unique_ptr<CHandleNotifier> m_objectNotifier;
    std::unique_ptr<CHandleNotifier> m_answerNotifier;
    QTimer m_retryTimer;
    int m_retriesLeft = 0;
};
