#include "InstanceRequests.h"

#include <string>

#include "QuitSignals.h"
#include "panel/HandleNotifier.h"

CInstanceRequests::CInstanceRequests(const QString& windowTitle, QObject* parent)
    : QObject(parent) {
    // A session ending or Ctrl+C quits as "-exit" does, also from inside a modal window.
    connect(new CQuitSignals(this), &CQuitSignals::QuitRequested, this,
            [this] { emit Requested(platform::InstanceRequest::Quit); });

    std::string error;
    m_listener = platform::InstanceListener::Create(windowTitle.toStdString(), &error);
    if (!m_listener) {
        qWarning("zel-usb-cpl: other instances cannot reach this one: %s", error.c_str());
        return;
    }
    // On Win32 requests arrive as window messages to the channel's window, which the
    // event loop dispatches; the channel then signals its handle.
    m_notifier = std::make_unique<CHandleNotifier>(m_listener->WaitHandle());
    connect(m_notifier.get(), &CHandleNotifier::Activated, this, &CInstanceRequests::TakeRequests);
}

CInstanceRequests::~CInstanceRequests() = default;

void CInstanceRequests::CloseChannel() {
    m_notifier.reset();
    m_listener.reset();
}

void CInstanceRequests::TakeRequests() {
    for (platform::InstanceRequest request : m_listener->TakeRequests()) emit Requested(request);
}
