// The program's only top-level window: a fixed-size frame around the control panel view
// with a menu bar, a two-pane status bar and the tray icon. With a tray to come back
// from, closing it only hides it and the Quit commands end the program; without one,
// closing quits and hiding minimises. Later instances reach it through the running-
// instance channel, which it opens under its title.
#pragma once

#include <QMainWindow>
#include <cstdint>
#include <functional>
#include <memory>

#include "FrameAccess.h"
#include "TrayIcon.h"
#include "panel/AppMessageEvent.h"
#include "platform/InstanceChannel.h"

// A later instance's "-asio": select the buffer settings page.
constexpr std::uint32_t WM_APP_SELECT_SETTINGS = 0x8001;

class CFrameBody;
class CInstanceRequests;
class CZEL_USB_CPLView;
class QLabel;
class QMenu;

class CMainFrame : public QMainWindow {
    Q_OBJECT
public:
    static constexpr std::uint32_t kTrayIconId = 0x42424242;
    // WM_APP_SELECT_SETTINGS as an event posted to the frame.
    static constexpr QEvent::Type kSelectSettingsEvent =
        AppMessageEventType(WM_APP_SELECT_SETTINGS);

    // Creates the view, the status bar, the title, the tray icon and the running-instance
    // channel, leaves the frame hidden, then runs the view's initial update. A frame
    // `shownAtStart` adds its tray icon once shown and lets the view load its hidden pages
    // after the first paint, so that nothing holds up the window.
    explicit CMainFrame(bool shownAtStart = false);
    ~CMainFrame() override;

    CZEL_USB_CPLView* GetActiveView() const { return m_view; }
    // Status pane 0: the message line.
    void SetStatusText(const QString& text);
    // Any pane by index; the view writes page captions into 0, the device count into 1.
    void SetPaneText(int pane, const QString& text);
    QString GetPaneText(int pane) const;

    // Routes a command as the menus and other instances send it.
    void OnCommand(unsigned command);
    // Queues a command for a later turn of the event loop.
    void PostCommand(unsigned command);

    int OnTrayIcon(std::uint32_t wParam, std::uint32_t lParam);
    int OnSelectSettings();
    void OnTrayOpen();
    void OnTrayQuit();
    void OnHideWindow();
    void OnInstanceRequest(platform::InstanceRequest request);
    // Adds the tray icon and its menu, once; a frame shown at start does so only after it
    // is first shown, which the icon is not needed for.
    void AddTrayIcon();

    // Whether a tray host shows the icon now; asked at each close and hide, so a tray
    // that appears or goes later is followed. Replaceable for tests.
    bool TrayAvailable() const;
    void SetTrayCheck(std::function<bool()> check) { m_trayCheck = std::move(check); }

    // Fixes the frame's size: the whole view where `available` (the screen's free area,
    // window decorations included) holds it, else as much as fits, the view scrolling.
    void FitToArea(const QRect& available);
    void FitToScreen();
    CFrameBody* Body() const { return m_body; }

    // The frame's end of things at quit: removes the tray icon, stops listening for other
    // instances and destroys the view. Runs once; the destructor runs it too.
    void DestroyWindow();

    CTrayIcon m_trayIcon;

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void CreateStatusBar();
    void ShowIdleMessage();
    void OnAppExit();
    void ActivateForOtherInstance();
    void ShowLinkState();

    CZEL_USB_CPLView* m_view = nullptr;
    CFrameBody* m_body = nullptr;
    std::function<bool()> m_trayCheck;
    QLabel* m_pane[2] = {};
    QMenu* m_trayMenu = nullptr;
    CInstanceRequests* m_requests = nullptr;
    bool m_destroyed = false;
    bool m_fullIconQueued = false;  // the icon's other sizes follow the first show
};
