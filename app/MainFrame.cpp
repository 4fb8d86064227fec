#include "MainFrame.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QCursor>
#include <QFontMetrics>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QStyle>
#include <algorithm>
#include <cstdio>
#include <limits>

#include "App.h"
#include "FrameBody.h"
#include "FrameMenus.h"
#include "InstanceRequests.h"
#include "ModalQuit.h"
#include "driver/Drv.h"
#include "panel/ControlIds.h"
#include "panel/ControlPanelView.h"
#include "panel/DeviceRanking.h"
#include "panel/DialogUnits.h"
#include "platform/DeviceIo.h"
#include "res/Icons.h"
#include "res/StringTable.h"

namespace {
// Pane widths in pixels at the templates' own font; they grow in proportion with a
// wider font.
constexpr int kPane0Width = 200;
constexpr int kPane1Width = 150;
// The most devices the driver lists: the widest text pane 1 shows.
constexpr std::size_t kMostDevices = 64;

// The sizes of `icon` a title bar shows.
QIcon TitleBarIcon(const QIcon& icon) {
    QIcon small;
    for (int side : {16, 32}) small.addPixmap(icon.pixmap(side, side));
    return small;
}
}  // namespace

CMainFrame::CMainFrame(bool shownAtStart) : QMainWindow(nullptr) {
    // Caption, system menu and minimise box only: no sizing border, no maximise box.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    // The title bar's sizes only (also registers the icon resources): every size an icon
    // has is read and sent to the display as the window is made. The rest come once it
    // is shown.
    setWindowIcon(TitleBarIcon(AppIcon(ids::IDR_MAINFRAME)));
    AfxSetMainWnd(this);

    BuildMainMenu(menuBar(), [this](unsigned command) { OnCommand(command); });
    for (QMenu* menu : menuBar()->findChildren<QMenu*>())
        connect(menu, &QMenu::aboutToHide, this, &CMainFrame::ShowIdleMessage);
    m_view = new CZEL_USB_CPLView(theDrv, this);
    connect(m_view, &CZEL_USB_CPLView::PaneTextChanged, this, &CMainFrame::SetPaneText);
    connect(m_view, &CZEL_USB_CPLView::LinkStateChanged, this, &CMainFrame::ShowLinkState);
    connect(m_view, &CZEL_USB_CPLView::SizeChanged, this, &CMainFrame::FitToScreen);
    // The window says so too; this is for a user who started the panel from a terminal.
    if (!theDrv.IsOpen())
        std::fprintf(stderr, "zel-usb-cpl: no driver answers, so the lists stay empty; %s\n",
                     platform::DriverStartHint());
    m_body = new CFrameBody(m_view, this);
    setCentralWidget(m_body);
    CreateStatusBar();
    setWindowTitle(LoadStringId(ids::IDS_TITLE));
    m_trayIcon.Init(this, kTrayIconId);
    if (!shownAtStart) AddTrayIcon();
    hide();
    m_requests = new CInstanceRequests(windowTitle(), this);
    connect(m_requests, &CInstanceRequests::Requested, this, &CMainFrame::OnInstanceRequest);

    m_view->SetAsio(theApp.m_bAsio);
    m_view->SetLoadHiddenPagesLater(shownAtStart);
    m_view->OnInitialUpdate();
    ShowLinkState();
    FitToScreen();
    // Start-up ends with the idle message in pane 0; the caption that the view's first
    // update wrote comes back with the next selection in the tree.
    QMetaObject::invokeMethod(this, &CMainFrame::ShowIdleMessage, Qt::QueuedConnection);
}

CMainFrame::~CMainFrame() {
    DestroyWindow();
    if (AfxGetMainWnd() == this) AfxSetMainWnd(nullptr);
}

void CMainFrame::AddTrayIcon() {
    if (m_trayMenu || m_destroyed) return;
    // One menu for the icon's whole life, handed to the tray host: hosts that read menus
    // over the bus show it themselves, where and when they should.
    m_trayMenu = CreateTrayMenu(this, [this](unsigned command) { OnCommand(command); });
    connect(m_trayMenu, &QMenu::aboutToHide, this, &CMainFrame::ShowIdleMessage);
    m_trayIcon.SetContextMenu(m_trayMenu);
    m_trayIcon.Add(theApp.m_hIcon, LoadStringId(ids::IDS_TITLE));
}

void CMainFrame::ShowLinkState() {
    if (!m_view || !m_body) return;
    const QString notice =
        DriverNoticeText(m_view->LinkState(), QString::fromUtf8(platform::DriverStartCommand()));
    if (notice == m_body->Notice()->text() && notice.isEmpty() == m_body->Notice()->isHidden())
        return;
    m_body->SetNotice(notice);
    FitToScreen();
}

void CMainFrame::FitToScreen() {
    const QScreen* shown = screen() ? screen() : QGuiApplication::primaryScreen();
    FitToArea(shown ? shown->availableGeometry() : QRect());
}

void CMainFrame::FitToArea(const QRect& available) {
    if (!m_body || !m_view) return;
    if (QLayout* frameLayout = layout()) frameLayout->activate();
    const int chrome = menuBar()->sizeHint().height() + statusBar()->sizeHint().height();
    QSize room(std::numeric_limits<int>::max(), std::numeric_limits<int>::max());
    if (available.isValid()) {
        // The decorations the window manager adds, once they are known.
        const QSize decoration = frameGeometry().size() - geometry().size();
        room = available.size() - decoration - QSize(0, chrome);
    }
    // The pages narrow first; a view still too tall leaves room for its scroll bar.
    m_view->LimitWidth(room.width());
    if (m_body->FullSize().height() > room.height())
        m_view->LimitWidth(room.width() -
                           style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this));
    const QSize full = m_body->FullSize();
    QSize body = full.boundedTo(room);
    if (body != full) body = m_body->WithScrollBars(body).boundedTo(room);
    body.setWidth(std::max(body.width(), statusBar()->minimumSizeHint().width()));
    setFixedSize(body.width(), body.height() + chrome);
}

void CMainFrame::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // The screen the window lands on decides how much of it fits.
    FitToScreen();
    // Queued: a show event comes before the window is on the screen.
    if (!m_fullIconQueued) {
        m_fullIconQueued = true;
        QMetaObject::invokeMethod(
            this, [this] { setWindowIcon(AppIcon(ids::IDR_MAINFRAME)); }, Qt::QueuedConnection);
    }
}

bool CMainFrame::TrayAvailable() const {
    return m_trayCheck ? m_trayCheck() : m_trayIcon.HostAvailable();
}

void CMainFrame::CreateStatusBar() {
    QStatusBar* bar = statusBar();
    bar->setObjectName(ctl_id::ObjectName(ctl_id::kStatusBar));
    bar->setSizeGripEnabled(false);
    for (int i = 0; i < 2; ++i) {
        m_pane[i] = new QLabel(bar);
        m_pane[i]->setObjectName(QStringLiteral("pane%1").arg(i));
        m_pane[i]->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        m_pane[i]->setTextFormat(Qt::PlainText);
    }
    const DialogUnits units(bar->font());
    const auto scaled = [&units](int width) { return units.TemplatePixelsX(width); };
    m_pane[0]->setMinimumWidth(scaled(kPane0Width));
    // Wide enough for the longest count text in any font.
    const QFontMetrics metrics(m_pane[1]->font());
    const int countWidth = metrics.horizontalAdvance(DeviceCountText(kMostDevices)) +
                           2 * m_pane[1]->frameWidth() + metrics.averageCharWidth();
    m_pane[1]->setFixedWidth(std::max(scaled(kPane1Width), countWidth));
    bar->addWidget(m_pane[0], 1);
    bar->addWidget(m_pane[1], 0);
    ShowIdleMessage();
}

void CMainFrame::ShowIdleMessage() { SetStatusText(LoadStringId(ids::AFX_IDS_IDLEMESSAGE)); }

void CMainFrame::SetStatusText(const QString& text) {
    if (m_pane[0]) m_pane[0]->setText(text);
}

void CMainFrame::SetPaneText(int pane, const QString& text) {
    if (pane >= 0 && pane < 2 && m_pane[pane]) m_pane[pane]->setText(text);
}

QString CMainFrame::GetPaneText(int pane) const {
    return (pane >= 0 && pane < 2 && m_pane[pane]) ? m_pane[pane]->text() : QString();
}

void CMainFrame::OnCommand(unsigned command) {
    switch (command) {
        case ids::ID_HIDE_WINDOW:
            OnHideWindow();
            break;
        case ids::ID_TRAY_OPEN:
            OnTrayOpen();
            break;
        case ids::ID_TRAY_QUIT:
            OnTrayQuit();
            break;
        case ids::ID_APP_EXIT:
            OnAppExit();
            break;
        case ids::ID_APP_ABOUT:
            theApp.OnAppAbout();
            break;
        default:
            break;
    }
}

void CMainFrame::PostCommand(unsigned command) {
    QMetaObject::invokeMethod(
        this, [this, command] { OnCommand(command); }, Qt::QueuedConnection);
}

int CMainFrame::OnTrayIcon(std::uint32_t wParam, std::uint32_t lParam) {
    if (wParam != kTrayIconId) return 0;
    switch (lParam) {
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK:
            OnTrayOpen();
            break;
        case WM_RBUTTONDOWN:
        case WM_RBUTTONDBLCLK:
            // An XEmbed tray has already popped the icon's menu up by the time this posted
            // click arrives; a second popup would only move it. The chosen item arrives
            // here as an ordinary command.
            if (m_trayMenu && !m_trayMenu->isVisible()) m_trayMenu->popup(QCursor::pos());
            break;
        default:
            break;  // releases, middle button, moves
    }
    return 0;
}

int CMainFrame::OnSelectSettings() {
    // Selecting the entry is all: the tree's selection handler shows the page. The frame
    // stays as it is, hidden or not; the later instance that asked decides about that.
    if (m_view) m_view->SelectPage(m_view->m_dlgSettings);
    return 0;
}

void CMainFrame::OnTrayOpen() {
    // A plain show: a minimised frame stays minimised.
    show();
    raise();
    activateWindow();
}

void CMainFrame::OnTrayQuit() { PostCommand(ids::ID_APP_EXIT); }

void CMainFrame::OnHideWindow() {
    // Without a tray a hidden window could only come back by starting the program again.
    if (TrayAvailable())
        hide();
    else
        showMinimized();
}

bool CMainFrame::event(QEvent* event) {
    if (event->type() == CTrayIconEvent::kType) {
        const auto* tray = static_cast<CTrayIconEvent*>(event);
        OnTrayIcon(tray->m_wParam, tray->m_lParam);
        return true;
    }
    if (event->type() == kSelectSettingsEvent) {
        OnSelectSettings();
        return true;
    }
    if (event->type() == QEvent::StatusTip) {
        // Menu prompts go to pane 0 only (the base would show them over both panes); an
        // empty tip, sent when the highlight leaves an item, brings back the idle message.
        const QString tip = static_cast<QStatusTipEvent*>(event)->tip();
        if (tip.isEmpty())
            ShowIdleMessage();
        else
            SetStatusText(tip);
        return true;
    }
    return QMainWindow::event(event);
}

void CMainFrame::closeEvent(QCloseEvent* event) {
    // The close button, the window menu's Close and Alt+F4 hide the frame into the tray;
    // without a tray they end the program, which would otherwise run on unreachable.
    if (m_destroyed) return;
    event->ignore();
    if (TrayAvailable())
        hide();
    else
        PostCommand(ids::ID_APP_EXIT);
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
    if (InsideModalLoop()) {
        // The frame is destroyed once every loop has returned, when the program ends
        // (ExitInstance).
        hide();
        m_trayIcon.Remove();
        CloseModalWindowsAndEndLoops();
        return;
    }
    DestroyWindow();
    EndMainLoop();
}

void CMainFrame::DestroyWindow() {
    if (m_destroyed) return;
    m_destroyed = true;
    m_trayIcon.Remove();
    if (m_requests) m_requests->CloseChannel();
    hide();
    // The view's destruction stops the notificator and closes the driver connection.
    // Forgotten first: nothing reaches the view while it goes.
    m_view = nullptr;
    m_body = nullptr;
    delete takeCentralWidget();
}
