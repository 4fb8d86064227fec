#include "App.h"

#include <QApplication>
#include <cstdio>

#include "AboutDlg.h"
#include "CommandLine.h"
#include "MainFrame.h"
#include "platform/InstanceChannel.h"
#include "res/Icons.h"
#include "res/StringTable.h"

CZEL_USB_CPLApp theApp;

CZEL_USB_CPLApp::CZEL_USB_CPLApp() = default;
CZEL_USB_CPLApp::~CZEL_USB_CPLApp() = default;

bool CZEL_USB_CPLApp::InitInstance(std::string_view commandLine,
                                   const std::function<void()>& startGui) {
    const std::string title = LoadStringId(ids::IDS_TITLE).toStdString();

    if (HasPanelOption(commandLine, "exit")) {
        // Probed, not taken: an instance starting now must still get it. A lock that
        // cannot be reached may hide a running instance, which is not "nothing to end".
        std::string lockError;
        if (!platform::SingleInstanceLock::Reachable(kMutexName, &lockError)) {
            ReportLockError(lockError);
            return false;
        }
        if (auto running = platform::RunningInstance::Find(title))
            running->Post(platform::InstanceRequest::Quit);
        return false;
    }
    if (HasPanelOption(commandLine, "asio")) m_bAsio = true;
    const bool hide = HasPanelOption(commandLine, "hide");

    bool alreadyHeld = false;
    std::string lockError;
    m_hMutex = platform::SingleInstanceLock::Create(kMutexName, &alreadyHeld, &lockError);
    if (!m_hMutex && !alreadyHeld) {
        // Not another instance: the lock cannot be made at all, so neither can this one
        // run as the single instance nor can it tell whether another does.
        ReportLockError(lockError);
        return false;
    }
    if (m_hMutex) {
        if (startGui) startGui();
        // The product's name as the application's, which the display name (what screen
        // readers and window lists show) falls back to. Set as the display name itself,
        // Qt would also write it into the title of every untitled window (menus, the tray
        // icon's own window), and the frame's title would no longer be unique. The desktop
        // entry stays named; the tray item on the session bus has its own short id.
        QCoreApplication::setApplicationName(QString::fromStdString(title));
        QGuiApplication::setDesktopFileName(QStringLiteral("zel-usb-cpl"));
        // The frame decides what closing it does (hide into the tray, or quit without one).
        QApplication::setQuitOnLastWindowClosed(false);
        m_hIcon = AppIcon(ids::IDR_MAINFRAME);
        // Shown at start, the window comes first: nothing needs the tray icon before.
        m_mainFrame = std::make_unique<CMainFrame>(/*shownAtStart=*/!hide);
        if (!hide) {
            m_mainFrame->show();
            m_mainFrame->update();
            m_mainFrame->AddTrayIcon();
        } else if (!m_mainFrame->TrayAvailable()) {
            // Hidden without a tray icon nobody could reach the panel: it starts
            // minimised, in the window list, and says why.
            std::fputs(
                "zel-usb-cpl: no system tray is available, so the window starts "
                "minimised instead of hidden\n",
                stderr);
            m_mainFrame->showMinimized();
        }
        // Every window and dialog shows the program's icon, not only the frame. Set once
        // the frame has its window: Qt makes a window with the application's icon in
        // every size it has, read and sent before the window's own replaces it.
        if (qApp) QApplication::setWindowIcon(AppIcon(ids::IDR_MAINFRAME));
        return true;
    }

    // Another instance runs: bring that one forward
    // unless told to stay hidden. Nobody listening means there is nothing to do.
    if (auto running = platform::RunningInstance::Find(title); running && !hide) {
        if (m_bAsio) running->Post(platform::InstanceRequest::SelectSettings);
        running->Post(platform::InstanceRequest::Activate);
    }
    return false;
}

void CZEL_USB_CPLApp::ReportLockError(const std::string& error) {
    std::fprintf(stderr, "zel-usb-cpl: cannot take the single-instance lock: %s\n", error.c_str());
    m_exitCode = 1;
}

void CZEL_USB_CPLApp::ExitInstance() {
    m_mainFrame.reset();
    m_hIcon = QIcon();
}

void CZEL_USB_CPLApp::OnAppAbout() {
    CAboutDlg dialog(m_mainFrame.get());
    dialog.exec();
}
