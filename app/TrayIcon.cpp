#include "TrayIcon.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QWidget>

#include "app/tray/BusTray.h"
#include "res/StringTable.h"

namespace {

std::uint32_t MouseMessage(QSystemTrayIcon::ActivationReason reason) {
    switch (reason) {
        case QSystemTrayIcon::Trigger:
            return WM_LBUTTONDOWN;
        case QSystemTrayIcon::DoubleClick:
            return WM_LBUTTONDBLCLK;
        case QSystemTrayIcon::Context:
            return WM_RBUTTONDOWN;
        case QSystemTrayIcon::MiddleClick:
            return WM_MBUTTONDOWN;
        default:
            return 0;
    }
}

std::uint32_t MouseMessage(CBusTray::Click click) {
    switch (click) {
        case CBusTray::Click::Primary:
            return WM_LBUTTONDOWN;
        case CBusTray::Click::Secondary:
            return WM_MBUTTONDOWN;
        case CBusTray::Click::Context:
            return WM_RBUTTONDOWN;
    }
    return 0;
}

}  // namespace

CTrayIcon::CTrayIcon() = default;
CTrayIcon::~CTrayIcon() = default;

void CTrayIcon::Init(QWidget* window, std::uint32_t id) {
    m_window = window;
    m_id = id;
}

void CTrayIcon::PostClick(std::uint32_t mouseMessage) {
    // Posted, as the shell posts its callback message: the window handles it on a later
    // turn of the event loop, never inside the tray host's own call.
    QCoreApplication::postEvent(m_window, new CTrayIconEvent(m_id, mouseMessage));
}

int CTrayIcon::Add(const QIcon& icon, const QString& tip) {
    if (!m_window) return 0;
    m_icon = icon;
    m_tip = tip.left(kMaxTip);
    m_busTray = CBusTray::Create(
        {QString::fromLatin1(kItemId), LoadStringId(ids::IDS_TITLE), icon, m_tip, m_menu},
        {[this](CBusTray::Click click) { PostClick(MouseMessage(click)); },
         // A host on the bus that shows the item makes the shell's icon a second one; the
         // shell's comes back while none does (a tray host restarting, or gone).
         [this](bool active) {
             if (active)
                 m_shellIcon.reset();
             else
                 ShowShellIcon();
         }});
    // Qt's icon is not even made then: on such a desktop it would offer an item of its
    // own, under the application's long name.
    if (m_busTray && m_busTray->Active()) return 1;
    ShowShellIcon();
    return QSystemTrayIcon::isSystemTrayAvailable() ? 1 : 0;
}

void CTrayIcon::ShowShellIcon() {
    if (m_shellIcon) return;
    m_shellIcon = std::make_unique<QSystemTrayIcon>();
    m_shellIcon->setIcon(m_icon);
    m_shellIcon->setToolTip(m_tip);
    if (m_menu) m_shellIcon->setContextMenu(m_menu);
    QObject::connect(
        m_shellIcon.get(), &QSystemTrayIcon::activated, m_window,
        [this](QSystemTrayIcon::ActivationReason reason) { PostClick(MouseMessage(reason)); });
    m_shellIcon->show();
}

bool CTrayIcon::HostAvailable() const {
    if (m_busTray && m_busTray->Active()) return true;
    return QSystemTrayIcon::isSystemTrayAvailable();
}

int CTrayIcon::Remove() {
    if (!m_window) return 0;
    const bool added = m_shellIcon || m_busTray;
    m_busTray.reset();
    if (m_shellIcon) {
        m_shellIcon->hide();
        m_shellIcon.reset();
    }
    return added ? 1 : 0;
}
