#include "ControlPanelView.h"

#include <qdrawutil.h>

#include <QCoreApplication>
#include <QFile>
#include <QLayout>
#include <QPainter>
#include <QPalette>
#include <QTreeWidgetItem>
#include <algorithm>
#include <cstring>

#include "AppMessageEvent.h"
#include "DeviceEventNotifier.h"
#include "DialogUnits.h"
#include "FrameAccess.h"
#include "driver/Drv.h"
#include "platform/DeviceInterfaceWatcher.h"
#include "res/StringTable.h"
#include "wire/NotificationCodes.h"

namespace {

// One entry of the navigation tree and the page it shows; the item carries the tag,
// whose top byte names the entry.
struct NavEntry {
    unsigned stringId;
    int image;
    std::uint32_t tag;
    QTreeWidgetItem* CZEL_USB_CPLView::*item;
    CDialogPage& (*page)(CZEL_USB_CPLView&);
};

constexpr NavEntry kEntries[] = {
    {ids::IDS_DEVICES, 1, 0x12000000, &CZEL_USB_CPLView::m_hItemDevices,
     [](CZEL_USB_CPLView& view) -> CDialogPage& { return view.m_dlgDevices; }},
    {ids::IDS_INPUT_CHANNELS, 3, 0x13000000, &CZEL_USB_CPLView::m_hItemInputs,
     [](CZEL_USB_CPLView& view) -> CDialogPage& { return view.m_dlgInputChannels; }},
    {ids::IDS_OUTPUT_CHANNELS, 3, 0x14000000, &CZEL_USB_CPLView::m_hItemOutputs,
     [](CZEL_USB_CPLView& view) -> CDialogPage& { return view.m_dlgOutputChannels; }},
    {ids::IDS_SYNCHRONISATION, 5, 0x18000000, &CZEL_USB_CPLView::m_hItemSync,
     [](CZEL_USB_CPLView& view) -> CDialogPage& { return view.m_dlgSync; }},
    {ids::IDS_SETTINGS, 2, 0x11000000, &CZEL_USB_CPLView::m_hItemSettings,
     [](CZEL_USB_CPLView& view) -> CDialogPage& { return view.m_dlgSettings; }},
};

constexpr unsigned kIconIds[] = {130, 131, 132, 135, 136, 146};
constexpr std::uint32_t kTagMask = 0xFF000000;
constexpr std::size_t kMinInterfaceNameLength = 5;

// Posted to itself when a drain batch ran out before the driver did.
const QEvent::Type kDrainContinueEvent = static_cast<QEvent::Type>(QEvent::registerEventType());
// Posted to itself for the one reconnect or reload that the events so far ask for.
const QEvent::Type kRefreshEvent = static_cast<QEvent::Type>(QEvent::registerEventType());
// Posted to itself when a request found a connection broken.
const QEvent::Type kConnectionLostEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

void StartNotificator(CZivuUsbNotificator& notificator, IMessageTarget* target) {
    notificator.SetTarget(target, WM_APP_DRIVER_EVENT, 0, 0);
    notificator.Start(ZIVU_DRIVER_NAME);  // a failure is ignored: the next arrival retries
}

}  // namespace

QString IconResourcePath(unsigned iconId) { return QStringLiteral(":/icons/%1.svg").arg(iconId); }

CZEL_USB_CPLView::CZEL_USB_CPLView(QWidget* parent)
    : QWidget(parent), m_reconnectWatch(ZIVU_DRIVER_NAME) {
    setObjectName(QStringLiteral("101"));

    m_tree.setParent(this);
    m_tree.setObjectName(QStringLiteral("1000"));
    m_tree.setAccessibleName(tr("Choose settings page"));
    // Hidden, but screen readers still name the tree's one column by it.
    m_tree.setHeaderLabel(tr("Settings page"));
    m_tree.setHeaderHidden(true);
    m_tree.setRootIsDecorated(false);  // no lines and no expand buttons
    m_tree.setItemsExpandable(false);
    m_tree.setIconSize(QSize(16, 16));
    m_tree.setSelectionMode(QAbstractItemView::SingleSelection);
    // Keep the selection as visible without the focus as with it.
    QPalette palette = m_tree.palette();
    for (QPalette::ColorRole role : {QPalette::Highlight, QPalette::HighlightedText})
        palette.setColor(QPalette::Inactive, role, palette.color(QPalette::Active, role));
    m_tree.setPalette(palette);
    // Also fires on a programmatic selection, which the frame's "select settings" needs.
    connect(&m_tree, &QTreeWidget::currentItemChanged, this, &CZEL_USB_CPLView::OnTreeSelChanged);
    LayOutControls();

    platform::SetDeviceRequestTimeout(kDriverAnswerLimit);
    // Requests run on this thread, so the handlers run here too; posting keeps the page
    // that made the request out of the reconnect.
    const auto postLost = [this] {
        if (!m_bLostQueued.exchange(true))
            QCoreApplication::postEvent(this, new QEvent(kConnectionLostEvent));
    };
    theDrv.SetBrokenHandler(postLost);
    m_notificator.SetBrokenHandler(postLost);
    connect(&m_reconnectWatch, &CDriverReconnectWatch::RetryNow, this,
            &CZEL_USB_CPLView::QueueReconnect);
    m_refreshTimer.setSingleShot(true);
    m_refreshTimer.setTimerType(Qt::PreciseTimer);  // never before the spacing is over
    connect(&m_refreshTimer, &QTimer::timeout, this, &CZEL_USB_CPLView::Refresh);

    theDrv.Open(ZIVU_DRIVER_NAME);  // the status is not looked at
    // No window to post to yet: the notificator drops events until OnInitialUpdate.
    if (theDrv.IsOpen() && !m_notificator.IsRunning()) StartNotificator(m_notificator, nullptr);
}

CZEL_USB_CPLView::~CZEL_USB_CPLView() {
    // The pages go before the tree: its last selection change must not reach them.
    disconnect(&m_tree, nullptr, this, nullptr);
    OnDestroy();
    theDrv.SetBrokenHandler(nullptr);
    theDrv.Close();
}

void CZEL_USB_CPLView::OnInitialUpdate() {
    RegisterForDeviceNotifications(ZIVU_INTERFACE_CLASS);
    m_notificator.SetTarget(this, WM_APP_DRIVER_EVENT, 0, 0);
    if (!m_notificator.IsRunning()) m_notificator.Start(ZIVU_DRIVER_NAME);
    WatchConnection();
    FitParentFrame();
    if (!m_bFirstUpdate) return;

    CreatePages();
    HidePages();
    m_imageList.clear();
    for (unsigned iconId : kIconIds) {
        const QString path = IconResourcePath(iconId);
        m_imageList.append(QFile::exists(path) ? QIcon(path) : QIcon());
    }
    InsertEntries();
    LayOutControls();
    FitParentFrame();
    HidePages();
    m_tree.setCurrentItem(m_bAsio ? m_hItemSettings : m_hItemDevices);
    m_bFirstUpdate = false;
}

// The template: the tree at 7,7 sized 80 by 225, a vertical line 4 units to its right,
// the pages 2 units right of the line (at 140,2 pixels in the template's own font) and
// a line across the top.
void CZEL_USB_CPLView::LayOutControls() {
    const DialogUnits units(font());
    int treeWidth = units.X(80);
    for (int row = 0; row < m_tree.topLevelItemCount(); ++row) {
        const QModelIndex entry = m_tree.model()->index(row, 0);
        treeWidth =
            std::max(treeWidth, m_tree.sizeHintForIndex(entry).width() + 2 * m_tree.frameWidth());
    }
    m_tree.setGeometry(QRect(units.Point(7, 7), QSize(treeWidth, units.Y(225))));

    const int lineX = m_tree.geometry().right() + 1 + units.X(4);
    m_verticalLine = QLine(lineX, units.Y(7), lineX, units.Y(7) + units.Y(225) - 1);
    QSize pageSize =
        units.Size(CDialogPage::kTemplateSize.width(), CDialogPage::kTemplateSize.height());
    for (CDialogPage* page : Pages())
        if (page->IsCreated()) pageSize = pageSize.expandedTo(page->TemplatePixelSize());
    m_pageGeometry = QRect(QPoint(lineX + units.X(2), units.Y(1)), pageSize);
    for (CDialogPage* page : Pages()) {
        if (!page->IsCreated()) continue;
        page->setFixedSize(pageSize);
        page->move(m_pageGeometry.topLeft());
    }

    const QSize size(
        std::max(units.X(kTemplateSize.width()), m_pageGeometry.right() + 1 + units.X(7)),
        std::max({units.Y(kTemplateSize.height()), m_pageGeometry.bottom() + 1 + units.Y(1),
                  m_tree.geometry().bottom() + 1 + units.Y(7)}));
    setFixedSize(size);
    m_topLine = QLine(units.X(1), 0, size.width() - 1, 0);
    update();
}

void CZEL_USB_CPLView::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
    // Drawn rather than made of frame widgets: they are decoration, not controls a screen
    // reader should list.
    QPainter painter(this);
    qDrawShadeLine(&painter, m_topLine.p1(), m_topLine.p2(), palette(), true, 1, 0);
    qDrawShadeLine(&painter, m_verticalLine.p1(), m_verticalLine.p2(), palette(), true, 1, 0);
}

std::array<CDialogPage*, 5> CZEL_USB_CPLView::Pages() {
    // The order the pages are created in, so also the order of their first requests.
    return {&m_dlgSettings, &m_dlgDevices, &m_dlgInputChannels, &m_dlgOutputChannels, &m_dlgSync};
}

void CZEL_USB_CPLView::CreatePages() {
    for (CDialogPage* page : Pages()) {
        page->CreatePage(this);
        page->show();
    }
}

void CZEL_USB_CPLView::InsertEntries() {
    for (const NavEntry& entry : kEntries) {
        auto* item = new QTreeWidgetItem(QStringList{LoadStringId(entry.stringId)});
        item->setIcon(0, m_imageList.value(entry.image));
        m_tree.addTopLevelItem(item);
        this->*entry.item = item;
        item->setData(0, Qt::UserRole, QVariant::fromValue<quint32>(entry.tag));
    }
}

// Lets the frame around the view shrink to just hold it and the status bar. A frame
// that has not been shown has no size of its own yet, so it takes the needed size.
void CZEL_USB_CPLView::FitParentFrame() {
    QWidget* frame = window();
    if (frame == this) return;
    if (QLayout* layout = frame->layout()) layout->activate();
    const QSize needed = frame->sizeHint();
    if (!needed.isValid()) return;
    frame->resize(frame->isVisible() ? frame->size().boundedTo(needed) : needed);
}

void CZEL_USB_CPLView::HidePages() {
    for (CDialogPage* page : Pages()) page->hide();
}

void CZEL_USB_CPLView::ReloadPage(CDialogPage& page) {
    page.Reload();
    emit PageReloaded(&page);
}

void CZEL_USB_CPLView::ReloadAllPages() {
    ReloadPage(m_dlgDevices);
    ReloadPage(m_dlgInputChannels);
    ReloadPage(m_dlgOutputChannels);
    ReloadPage(m_dlgSettings);
    ReloadPage(m_dlgSync);
    // The buffer page counted its samples before the synchronisation page read the rate;
    // a rate changed elsewhere would leave them at the old rate.
    m_dlgSettings.UpdateSampleTexts();
}

void CZEL_USB_CPLView::ReloadChannelPages() {
    ReloadPage(m_dlgInputChannels);
    ReloadPage(m_dlgOutputChannels);
}

void CZEL_USB_CPLView::OnTreeSelChanged() {
    HidePages();
    const QTreeWidgetItem* item = m_tree.currentItem();
    const std::uint32_t tag = item ? item->data(0, Qt::UserRole).toUInt() & kTagMask : 0;
    for (const NavEntry& entry : kEntries) {
        if (entry.tag != tag) continue;
        entry.page(*this).show();
        if (CFrameAccess* frame = AfxGetMainWnd())
            frame->SetStatusText(LoadStringId(entry.stringId));
        return;
    }
}

bool CZEL_USB_CPLView::RegisterForDeviceNotifications(const char* interfaceClass) {
    // A repeated initial update keeps the registration it has.
    if (m_hDevNotify) return true;
    auto notifier = std::make_unique<CDeviceEventNotifier>();
    if (!notifier->Register(interfaceClass)) return false;
    connect(notifier.get(), &CDeviceEventNotifier::DeviceChange, this,
            [this](std::uint32_t eventType, const QByteArray& name) {
                OnDeviceChange(eventType, name.constData());
            });
    m_hDevNotify = std::move(notifier);
    return true;
}

bool CZEL_USB_CPLView::OnDeviceChange(std::uint32_t eventType, const char* name) {
    if (!name || !*name) return true;
    if (std::strlen(name) < kMinInterfaceNameLength ||
        (eventType != platform::kDeviceArrival && eventType != platform::kDeviceRemoveComplete))
        return true;
    // A driver that has not answered yet would only be given one more connection to
    // leave unanswered; the reconnect after its answer reads the devices anyway.
    if (theDrv.IsUnanswered() && m_reconnectWatch.IsWatchingAnswer()) return true;
    m_bReconnectWanted = true;
    ScheduleRefresh();
    return true;
}

void CZEL_USB_CPLView::QueueReconnect() {
    m_bReconnectWanted = true;
    m_refreshTimer.stop();
    PostRefresh();
}

void CZEL_USB_CPLView::ScheduleRefresh() {
    if (m_bRefreshPosted || m_refreshTimer.isActive()) return;
    if (m_sinceRefresh.isValid()) {
        const auto left = m_reloadSpacing - std::chrono::milliseconds(m_sinceRefresh.elapsed());
        if (left.count() > 0) {
            m_refreshTimer.start(left);
            return;
        }
    }
    PostRefresh();
}

// Posted rather than run here, so that the window's own events come first and every
// event of this turn is covered.
void CZEL_USB_CPLView::PostRefresh() {
    if (m_bRefreshPosted) return;
    m_bRefreshPosted = true;
    QCoreApplication::postEvent(this, new QEvent(kRefreshEvent));
}

void CZEL_USB_CPLView::Refresh() {
    if (m_bDestroyed || m_refreshTimer.isActive() || m_bRefreshPosted) return;
    if (m_bReconnectWanted) {
        m_bReconnectWanted = m_bReloadWanted = false;  // the reconnect reloads the pages too
        ReconnectAndReload();
    } else if (m_bReloadWanted) {
        m_bReloadWanted = false;
        ReloadAllPages();
    } else {
        return;
    }
    m_sinceRefresh.start();
}

void CZEL_USB_CPLView::ReconnectAndReload() {
    // The notificator goes with the connection it was started on: a driver that restarted
    // would never signal its event again.
    m_notificator.Stop();
    theDrv.Close();
    const std::uint32_t status = theDrv.Open(ZIVU_DRIVER_NAME);
    if (status == ZIVU_STATUS_SUCCESS) StartNotificator(m_notificator, this);
    m_bLostShown = false;
    m_bReloadPending = false;  // the reload below covers what the old connection queued
    ReloadAllPages();          // with the connection closed the pages show their failed state
    WatchConnection();
}

void CZEL_USB_CPLView::WatchConnection() {
    if (!theDrv.IsOpen()) {
        m_reconnectWatch.WaitForDriver();
    } else if (theDrv.IsUnanswered()) {
        m_reconnectWatch.WaitForAnswer(theDrv.WaitHandle());
    } else if (!theDrv.IsBroken()) {
        m_reconnectWatch.Disarm();
    }
    // A connection that hung up has posted its loss; that handler reconnects.
}

void CZEL_USB_CPLView::OnConnectionLost() {
    m_bLostQueued = false;
    const bool modelBroken = theDrv.IsBroken();
    const bool notificatorBroken = m_notificator.IsBroken();
    if (!modelBroken && !notificatorBroken) return;  // a reconnect came in between
    if ((modelBroken && !theDrv.IsUnanswered()) ||
        (notificatorBroken && !m_notificator.IsUnanswered())) {
        QueueReconnect();  // the driver hung up: it may be back already
        return;
    }
    // Not answering: nothing more is asked until the connection that waited in vain
    // gets its late answer (or hangs up).
    const std::intptr_t waiting =
        m_notificator.IsUnanswered() ? m_notificator.WaitHandle() : theDrv.WaitHandle();
    theDrv.Break(platform::DeviceTimeoutStatus());
    if (!m_bLostShown) {
        m_bLostShown = true;
        ReloadAllPages();  // every request fails at once: the pages show no driver
    }
    m_reconnectWatch.WaitForAnswer(waiting);
}

void CZEL_USB_CPLView::OnDriverEvent() {
    // A driver known not to answer is not waited for again; the reconnect after its
    // answer reloads everything.
    if (theDrv.IsUnanswered()) return;
    for (int read = 0; read < kDrainBatch; ++read) {
        _DRIVER_NOTIFICATION record{};
        if (m_notificator.GetNotification(record) != ZIVU_STATUS_SUCCESS) {
            // Dry: one reload for every change the queue held, on a later turn so that
            // the window's own events come first, spaced from the last one. A broken connection
            // leaves the pages to the reconnect instead.
            if (m_bReloadPending && !m_notificator.IsBroken()) {
                m_bReloadWanted = true;
                ScheduleRefresh();
            }
            m_bReloadPending = false;
            return;
        }
        if (wire::IsChangeNotification(record.EventCode)) m_bReloadPending = true;
    }
    if (!m_bDrainQueued) {
        m_bDrainQueued = true;
        QCoreApplication::postEvent(this, new QEvent(kDrainContinueEvent));
    }
}

void CZEL_USB_CPLView::customEvent(QEvent* event) {
    if (event->type() == AppMessageEventType(WM_APP_DRIVER_EVENT)) {
        m_bDriverEventQueued = false;
        OnDriverEvent();
    } else if (event->type() == kRefreshEvent) {
        m_bRefreshPosted = false;
        Refresh();
    } else if (event->type() == kDrainContinueEvent) {
        m_bDrainQueued = false;
        OnDriverEvent();
    } else if (event->type() == kConnectionLostEvent) {
        if (!m_bDestroyed) OnConnectionLost();
    } else {
        QWidget::customEvent(event);
    }
}

void CZEL_USB_CPLView::PostToTarget(std::uint32_t message, std::uint32_t wParam,
                                    std::uint32_t lParam) {
    // One driver event waiting is enough: its drain reads everything queued by then. A
    // notificator that signals faster than the window drains would otherwise fill the
    // event queue and starve the window's own events.
    if (message == WM_APP_DRIVER_EVENT && m_bDriverEventQueued.exchange(true)) return;
    QCoreApplication::postEvent(this, new CAppMessageEvent(message, wParam, lParam));
}

void CZEL_USB_CPLView::OnDestroy() {
    m_bDestroyed = true;
    m_notificator.Stop();  // waits for the thread within its limit; the status is ignored
    // No posting after this: SetTarget and the thread's posting share the lock.
    m_notificator.SetTarget(nullptr, 0, 0, 0);
    m_notificator.SetBrokenHandler(nullptr);
    m_hDevNotify.reset();
    m_refreshTimer.stop();
    m_reconnectWatch.Disarm();
    disconnect(&m_reconnectWatch, nullptr, this, nullptr);
}
