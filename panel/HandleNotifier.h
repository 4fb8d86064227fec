// Watches one OS wait handle on the Qt event loop: a descriptor that turns readable (or
// hangs up) on POSIX, an event handle that is signalled on Windows.
#pragma once

#include <QObject>
#include <cstdint>
#include <memory>

class CHandleNotifier : public QObject {
    Q_OBJECT
public:
    // `handle` as the platform layer hands it out (a descriptor, or a HANDLE's value);
    // below 0 nothing is watched and Activated never comes.
    explicit CHandleNotifier(std::intptr_t handle, QObject* parent = nullptr);
    ~CHandleNotifier() override;

    bool IsEnabled() const;
    void SetEnabled(bool enabled);

signals:
    // The handle is ready; again at each turn of the event loop while it stays so.
    void Activated();

private:
    std::unique_ptr<QObject> m_notifier;  // QSocketNotifier, or QWinEventNotifier on Windows
};
