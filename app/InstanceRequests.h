// What reaches the running panel from outside its windows: the requests of later
// instances over the running-instance channel, which it opens under the window's title,
// and the termination signals (SIGTERM, SIGINT), which ask it to quit as "-exit" does.
#pragma once

#include <QObject>
#include <QString>
#include <memory>

#include "platform/InstanceChannel.h"

class CHandleNotifier;

class CInstanceRequests : public QObject {
    Q_OBJECT
public:
    // Listens under `windowTitle`; where that is impossible, says why on stderr and
    // reports the signals alone.
    explicit CInstanceRequests(const QString& windowTitle, QObject* parent = nullptr);
    ~CInstanceRequests() override;

    // Stops listening: later instances no longer find this one. The signals still count.
    void CloseChannel();

signals:
    void Requested(platform::InstanceRequest request);

private:
    void TakeRequests();

    std::unique_ptr<platform::InstanceListener> m_listener;
    std::unique_ptr<CHandleNotifier> m_notifier;
};
