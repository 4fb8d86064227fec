// The panel's icon in the notification area: registered for a window, which receives
// every click on it as a WM_APP_TRAY_ICON event (icon id, mouse message). Where the
// desktop's tray host takes its items from the session bus, the icon is an item there
// (with a short id, its category and its menu); elsewhere it is the shell's icon.
#pragma once

#include <QEvent>
#include <QIcon>
#include <QString>
#include <cstdint>
#include <memory>

#include "panel/AppMessageEvent.h"

class CBusTray;
class QMenu;
class QSystemTrayIcon;
class QWidget;

// Mouse messages that the icon reports, as the shell's callback carries them. Where
// windows.h came first, its macros of the same names and values stand instead.
#ifndef WM_LBUTTONDOWN
constexpr std::uint32_t WM_LBUTTONDOWN = 0x201;
constexpr std::uint32_t WM_LBUTTONDBLCLK = 0x203;
constexpr std::uint32_t WM_RBUTTONDOWN = 0x204;
constexpr std::uint32_t WM_RBUTTONDBLCLK = 0x206;
constexpr std::uint32_t WM_MBUTTONDOWN = 0x207;
#endif

class CTrayIcon {
public:
    // The longest tip the shell takes, in characters.
    static constexpr int kMaxTip = 127;
    // The item's id on the session bus: the program's name, as its desktop entry and
    // icon are named.
    static constexpr const char* kItemId = "zel-usb-cpl";

    CTrayIcon();
    ~CTrayIcon();

    void Init(QWidget* window, std::uint32_t id);
    // The menu the tray host shows for the icon (exported over DBusMenu where the host
    // takes the menu from the bus); set before Add. The record does not own it.
    void SetContextMenu(QMenu* menu) { m_menu = menu; }
    // Non-zero on success; 0 without touching the shell when Init has not given a window.
    int Add(const QIcon& icon, const QString& tip);
    int Remove();

    // Whether a tray host shows the icon now: the bus's where one takes the item from
    // there, else the shell's notification area.
    bool HostAvailable() const;

    // The shell's side of the icon while it is added and no host on the bus shows the
    // item, else null (for tests and the frame).
    QSystemTrayIcon* ShellIcon() const { return m_shellIcon.get(); }
    // The item on the session bus while the icon is added, where a session bus runs.
    CBusTray* BusTray() const { return m_busTray.get(); }

private:
    void ShowShellIcon();
    void PostClick(std::uint32_t mouseMessage);

    QWidget* m_window = nullptr;
    std::uint32_t m_id = 0;
    QMenu* m_menu = nullptr;
    QIcon m_icon;
    QString m_tip;
    std::unique_ptr<QSystemTrayIcon> m_shellIcon;
    std::unique_ptr<CBusTray> m_busTray;
};

// The icon's callback message to its window.
constexpr std::uint32_t WM_APP_TRAY_ICON = 0x8003;

// The event that carries the icon's callback message to its window.
class CTrayIconEvent : public QEvent {
public:
    static constexpr QEvent::Type kType = AppMessageEventType(WM_APP_TRAY_ICON);
    CTrayIconEvent(std::uint32_t wParam, std::uint32_t lParam)
        : QEvent(kType), m_wParam(wParam), m_lParam(lParam) {}
    std::uint32_t m_wParam;
    std::uint32_t m_lParam;
};
