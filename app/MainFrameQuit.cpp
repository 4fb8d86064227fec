// How the frame ends and how other instances reach it: the running-instance channel,
// the quit commands (also from inside modal windows) and the termination signals.
#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QSocketNotifier>
#include <QThread>
#ifdef _WIN32
#include <QWinEventNotifier>
#endif

#include "MainFrame.h"
#include "QuitSignals.h"
#include "res/StringTable.h"

void CMainFrame::OpenInstanceChannel() {
    std::string error;
    m_instanceListener =
        platform::InstanceListener::Create(LoadStringId(ids::IDS_TITLE).toStdString(), &error);
    if (!m_instanceListener) {
        qWarning("zel-usb-cpl: other instances cannot reach this one: %s", error.c_str());
        return;
    }
    const auto takeRequests = [this] {
        for (platform::InstanceRequest request : m_instanceListener->TakeRequests())
            OnInstanceRequest(request);
    };
#ifdef _WIN32
    // Requests arrive as window messages to the channel's window, which the event loop
    // dispatches; the channel then signals its handle.
    auto* notifier =
        new QWinEventNotifier(reinterpret_cast<Qt::HANDLE>(m_instanceListener->WaitHandle()), this);
    connect(notifier, &QWinEventNotifier::activated, this, takeRequests);
#else
    auto* notifier =
        new QSocketNotifier(m_instanceListener->WatchFd(), QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, takeRequests);
#endif
    m_instanceNotifier = notifier;
}

void CMainFrame::WatchQuitSignals() {
    // A session ending or Ctrl+C quits as "-exit" does, also from inside a modal window.
    connect(new CQuitSignals(this), &CQuitSignals::QuitRequested, this,
            [this] { OnInstanceRequest(platform::InstanceRequest::Quit); });
}

void CMainFrame::OnInstanceRequest(platform::InstanceRequest request) {
    switch (request) {
        case platform::InstanceRequest::Quit:
            OnCommand(ids::ID_TRAY_QUIT);
            break;
        case platform::InstanceRequest::SelectSettings:
            QCoreApplication::postEvent(this, new QEvent(kSelectSettingsEvent));
            break;
        case platform::InstanceRequest::Activate:
            ActivateForOtherInstance();
            break;
    }
}

void CMainFrame::ActivateForOtherInstance() {
    // Unlike the tray's Open, a minimised frame comes back to its normal size.
    if (isMinimized()) showNormal();
    OnTrayOpen();
}

void CMainFrame::OnAppExit() {
    if (QThread::currentThread()->loopLevel() > 1 || QApplication::activeModalWidget()) {
        // Inside a modal window's loop (an error box, a rename dialog, the About box): the
        // code that opened it is still on the stack and may own it. Close the modal
        // windows and end every loop; the frame is destroyed once they have all returned,
        // when the program ends (ExitInstance).
        hide();
        m_trayIcon.Remove();
        CloseModalWindows();
        QCoreApplication::exit(0);
        return;
    }
    DestroyWindow();
    // exit() rather than quit(): quit() would first ask every window to close, and this
    // one refuses. Without a running loop (tests) there is nothing to end, and exit()
    // would leave the next loop to return at once.
    if (QThread::currentThread()->loopLevel() > 0) QCoreApplication::exit(0);
}

void CMainFrame::CloseModalWindows() {
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (!window->isVisible() || !window->isModal()) continue;
        if (auto* dialog = qobject_cast<QDialog*>(window))
            dialog->reject();
        else
            window->close();
    }
}

void CMainFrame::DestroyWindow() {
    if (m_destroyed) return;
    m_destroyed = true;
    m_trayIcon.Remove();
    delete m_instanceNotifier;
    m_instanceNotifier = nullptr;
    m_instanceListener.reset();
    hide();
    // The view's destruction stops the notificator and closes the driver connection.
    // Forgotten first: nothing reaches the view while it goes.
    m_view = nullptr;
    m_body = nullptr;
    delete takeCentralWidget();
}
