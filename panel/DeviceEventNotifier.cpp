/*
 * Registers the watcher, then turns its wait handle into a CHandleNotifier; each activation drains
 * the watcher and emits every event as DeviceChange, in order.
 */
#include "DeviceEventNotifier.h"

#include "HandleNotifier.h"

CDeviceEventNotifier::CDeviceEventNotifier(QObject* parent) : QObject(parent) {}

CDeviceEventNotifier::~CDeviceEventNotifier() = default;

bool CDeviceEventNotifier::Register(const char* interfaceClass) {
    // Dropped first, so a failed registration leaves no old notifier connected.
    m_notifier.reset();
    if (!m_watcher.Register(interfaceClass)) return false;
    m_notifier = std::make_unique<CHandleNotifier>(m_watcher.WaitHandle());
    connect(m_notifier.get(), &CHandleNotifier::Activated, this, &CDeviceEventNotifier::ReadEvents);
    return true;
}

void CDeviceEventNotifier::ReadEvents() {
    for (const platform::DeviceInterfaceEvent& event : m_watcher.ReadEvents())
        emit DeviceChange(event.type, QByteArray::fromStdString(event.name));
}
