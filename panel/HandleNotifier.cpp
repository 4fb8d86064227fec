/*
 * Wraps the platform notifier behind one QObject. The constructor builds a read QSocketNotifier on
 * POSIX or a QWinEventNotifier on Windows and forwards its activated signal as Activated. The
 * enable calls reach it by casting the stored QObject back.
 */
#include "HandleNotifier.h"

#ifdef _WIN32
#include <QWinEventNotifier>
using NativeNotifier = QWinEventNotifier;
#else
#include <QSocketNotifier>
using NativeNotifier = QSocketNotifier;
#endif

namespace {

std::unique_ptr<NativeNotifier> MakeNotifier(std::intptr_t handle) {
#ifdef _WIN32
    return std::make_unique<QWinEventNotifier>(reinterpret_cast<Qt::HANDLE>(handle));
#else
    return std::make_unique<QSocketNotifier>(static_cast<qintptr>(handle), QSocketNotifier::Read);
#endif
}

}  // namespace

CHandleNotifier::CHandleNotifier(std::intptr_t handle, QObject* parent) : QObject(parent) {
    // A negative handle leaves m_notifier empty, so IsEnabled then reports false and SetEnabled
    // does nothing.
    if (handle < 0) return;
    std::unique_ptr<NativeNotifier> notifier = MakeNotifier(handle);
    connect(notifier.get(), &NativeNotifier::activated, this, &CHandleNotifier::Activated);
    m_notifier = std::move(notifier);
}

CHandleNotifier::~CHandleNotifier() = default;

bool CHandleNotifier::IsEnabled() const {
    return m_notifier && static_cast<NativeNotifier*>(m_notifier.get())->isEnabled();
}

void CHandleNotifier::SetEnabled(bool enabled) {
    if (m_notifier) static_cast<NativeNotifier*>(m_notifier.get())->setEnabled(enabled);
}
