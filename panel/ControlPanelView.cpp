#include "ControlPanelView.h"

#include <qdrawutil.h>

#include <QLayout>
#include <QPainter>
#include <QPalette>
#include <QTimer>
#include <QTreeWidgetItem>
#include <algorithm>

#include "ControlIds.h"
#include "DeviceEventNotifier.h"
#include "DialogUnits.h"
#include "driver/Drv.h"
#include "res/Icons.h"
#include "res/StringTable.h"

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
    {ids::IDS_OUTPUT_CHANNELS, 6, 0x14000000, &CZEL_USB_CPLView::m_hItemOutputs,
     [](CZEL_USB_CPLView& view) -> CDialogPage& { return view.m_dlgOutputChannels; }},
    {ids::IDS_SYNCHRONISATION, 5, 0x18000000, &CZEL_USB_CPLView::m_hItemSync,
     [](CZEL_USB_CPLView& view) -> CDialogPage& { return view.m_dlgSync; }},
    {ids::IDS_SETTINGS, 2, 0x11000000, &CZEL_USB_CPLView::m_hItemSettings,
     [](CZEL_USB_CPLView& view) -> CDialogPage& { return view.m_dlgSettings; }},
};

constexpr unsigned kIconIds[] = {130, 131, 132, 135, 136, 146, 137};
constexpr std::uint32_t kTagMask = 0xFF000000;
}  // namespace

CZEL_USB_CPLView::CZEL_USB_CPLView(CDrv& drv, QWidget* parent) : QWidget(parent), m_drv(drv) {
    setObjectName(ctl_id::ObjectName(ctl_id::kView));
    // Screen readers name the container of the tree and the pages; each page goes by
    // its entry in the tree.
    setAccessibleName(tr("Control panel pages"));

    m_tree.setParent(this);
    m_tree.setObjectName(ctl_id::ObjectName(ctl_id::kPageTree));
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
    // A screen reader or other assistive tool selects an entry without moving the current
    // item; the selected entry's page is shown all the same.
    connect(&m_tree, &QTreeWidget::itemSelectionChanged, this, [this] {
        const QList<QTreeWidgetItem*> selected = m_tree.selectedItems();
        if (selected.size() == 1 && selected.front() != m_tree.currentItem())
            m_tree.setCurrentItem(selected.front());
    });
    LayOutControls();

    connect(&m_link, &CDriverLink::ReloadWanted, this, &CZEL_USB_CPLView::ReloadAllPages);
    connect(&m_link, &CDriverLink::LinkStateChanged, this, &CZEL_USB_CPLView::LinkStateChanged);
    m_link.Open();
}

CZEL_USB_CPLView::~CZEL_USB_CPLView() {
    // The pages go before the tree: its last selection change must not reach them.
    disconnect(&m_tree, nullptr, this, nullptr);
    OnDestroy();  // the link, which goes first, closes the driver
}

void CZEL_USB_CPLView::OnInitialUpdate() {
    RegisterForDeviceNotifications(ZIVU_INTERFACE_CLASS);
    m_link.Attach();
    // The first update fits the frame once its pages are made, not before.
    if (!m_bFirstUpdate) {
        FitParentFrame();
        return;
    }

    for (CDialogPage* page : Pages()) ConnectPage(*page);
    const std::array<CDialogPage*, 5> pages = Pages();
    const auto first = std::find(pages.begin(), pages.end(), &FirstPage());
    m_startPending = m_loadHiddenLater;
    LoadPages(m_startPending ? static_cast<std::size_t>(first - pages.begin()) + 1 : pages.size());
    if (!m_startPending) HidePages();
    m_imageList.clear();
    for (unsigned iconId : kIconIds) m_imageList.append(AppIcon(iconId));
    InsertEntries();
    LayOutControls();
    FitParentFrame();
    if (m_startPending) {
        // The pages loaded so far stay visible until the start-up ends: hiding the buffer
        // page now would reload it ahead of the pages still to load. Only the first page
        // has controls, so it is all that shows.
        m_choosingFirst = true;
        SelectPage(FirstPage());
        m_choosingFirst = false;
        // A window that is never painted (shown on no screen) ends its start-up all the
        // same: the buffer page, visible until then, would keep reading the statistics.
        QTimer::singleShot(kStartUpLimit, this, &CZEL_USB_CPLView::BuildRemainingPages);
    } else {
        HidePages();
        SelectPage(FirstPage());
    }
    m_bFirstUpdate = false;
    m_link.UpdateLinkState();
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
    int leastWidth = 0;  // what the pages' controls need at the least
    for (CDialogPage* page : Pages()) {
        if (!page->IsBuilt()) continue;
        pageSize = pageSize.expandedTo(page->TemplatePixelSize());
        leastWidth = std::max(leastWidth, page->minimumSizeHint().width());
    }
    // Where the screen has less room than the templates want, the pages give up their
    // spare width first; only what is still too wide then scrolls.
    const int pageLeft = lineX + units.X(2);
    const int roomForPages = m_widthLimit - pageLeft - units.X(7);
    if (pageSize.width() > roomForPages) pageSize.setWidth(std::max(leastWidth, roomForPages));
    m_pageGeometry = QRect(QPoint(pageLeft, units.Y(1)), pageSize);
    // Pages not built yet are placed as well: empty, they cost nothing, and screen
    // readers find every page where it will show.
    for (CDialogPage* page : Pages()) {
        if (!page->IsCreated()) continue;
        page->setFixedSize(pageSize);
        page->move(m_pageGeometry.topLeft());
    }

    const QSize size(
        std::max(std::min(units.X(kTemplateSize.width()), m_widthLimit),
                 m_pageGeometry.right() + 1 + units.X(7)),
        std::max({units.Y(kTemplateSize.height()), m_pageGeometry.bottom() + 1 + units.Y(1),
                  m_tree.geometry().bottom() + 1 + units.Y(7)}));
    setFixedSize(size);
    m_topLine = QLine(units.X(1), 0, size.width() - 1, 0);
    update();
}

void CZEL_USB_CPLView::LimitWidth(int width) {
    if (width == m_widthLimit) return;
    m_widthLimit = width;
    LayOutControls();
}

void CZEL_USB_CPLView::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
    // Drawn rather than made of frame widgets: they are decoration, not controls a screen
    // reader should list.
    QPainter painter(this);
    qDrawShadeLine(&painter, m_topLine.p1(), m_topLine.p2(), palette(), true, 1, 0);
    qDrawShadeLine(&painter, m_verticalLine.p1(), m_verticalLine.p2(), palette(), true, 1, 0);
    // The first paint comes after the window was mapped: what is not shown yet is built
    // on a later turn, so that it never holds up the window's first appearance.
    if (!m_buildQueued && !m_bFirstUpdate) {
        m_buildQueued = true;
        QTimer::singleShot(0, this, &CZEL_USB_CPLView::BuildRemainingPages);
    }
}

std::array<CDialogPage*, 5> CZEL_USB_CPLView::Pages() {
    // The order the pages are created in, so also the order of their first requests.
    return {&m_dlgSettings, &m_dlgDevices, &m_dlgInputChannels, &m_dlgOutputChannels, &m_dlgSync};
}

void CZEL_USB_CPLView::LoadPages(std::size_t count) {
    const std::array<CDialogPage*, 5> pages = Pages();
    for (; m_pagesLoaded < std::min(count, pages.size()); ++m_pagesLoaded) {
        CDialogPage& page = *pages[m_pagesLoaded];
        page.LoadPage(this);
        if (&page == &FirstPage()) page.BuildPage();
        page.show();
    }
}

void CZEL_USB_CPLView::FinishStartUp() {
    if (!m_startPending) return;
    m_startPending = false;
    LoadPages(Pages().size());
    HidePages();
    ShowPage(FirstPage());  // the entry the first update chose, whatever was chosen since
}

CDialogPage& CZEL_USB_CPLView::FirstPage() {
    return m_bAsio ? static_cast<CDialogPage&>(m_dlgSettings) : m_dlgDevices;
}

void CZEL_USB_CPLView::EnsurePageBuilt(CDialogPage& page) {
    if (!page.BuildPage()) return;
    const QSize before = size();
    LayOutControls();
    if (size() != before) emit SizeChanged();
}

void CZEL_USB_CPLView::BuildRemainingPages() {
    FinishStartUp();
    const QSize before = size();
    bool built = false;
    for (CDialogPage* page : Pages()) built = page->BuildPage() || built;
    if (!built) return;
    LayOutControls();
    if (size() != before) emit SizeChanged();
}

void CZEL_USB_CPLView::ConnectPage(CDialogPage& page) {
    connect(&page, &CDialogPage::PaneTextChanged, this, &CZEL_USB_CPLView::PaneTextChanged);
    connect(&page, &CDialogPage::ChannelPagesNeedReload, this,
            &CZEL_USB_CPLView::ReloadChannelPages);
    // The include-device-name box is one setting shown on both channel pages.
    CDlgPgChannels* other = &page == &m_dlgInputChannels    ? &m_dlgOutputChannels
                            : &page == &m_dlgOutputChannels ? &m_dlgInputChannels
                                                            : nullptr;
    if (other)
        connect(&page, &CDialogPage::IncludeDeviceNameChanged, other,
                &CDlgPgChannels::SetIncludeDeviceName);
    // The buffer page counts samples at the model's rate, whichever page changed it and
    // whichever reloaded first.
    connect(&page, &CDialogPage::SampleRateChanged, &m_dlgSettings,
            &CDlgPgASIOSettings::UpdateSampleTexts);
}

void CZEL_USB_CPLView::InsertEntries() {
    for (const NavEntry& entry : kEntries) {
        auto* item = new QTreeWidgetItem(QStringList{LoadStringId(entry.stringId)});
        item->setIcon(0, m_imageList.value(entry.image));
        m_tree.addTopLevelItem(item);
        this->*entry.item = item;
        entry.page(*this).setAccessibleName(item->text(0));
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
    FinishStartUp();
    ReloadPage(m_dlgDevices);
    ReloadPage(m_dlgInputChannels);
    ReloadPage(m_dlgOutputChannels);
    ReloadPage(m_dlgSettings);
    ReloadPage(m_dlgSync);
    m_link.UpdateLinkState();
}

void CZEL_USB_CPLView::ReloadChannelPages() {
    FinishStartUp();
    ReloadPage(m_dlgInputChannels);
    ReloadPage(m_dlgOutputChannels);
}

void CZEL_USB_CPLView::OnTreeSelChanged() {
    if (m_choosingFirst) return;  // FinishStartUp shows it
    FinishStartUp();
    HidePages();
    const QTreeWidgetItem* item = m_tree.currentItem();
    const std::uint32_t tag = item ? item->data(0, Qt::UserRole).toUInt() & kTagMask : 0;
    for (const NavEntry& entry : kEntries) {
        if (entry.tag == tag) {
            ShowPage(entry.page(*this));
            return;
        }
    }
}

void CZEL_USB_CPLView::ShowPage(CDialogPage& page) {
    // A page chosen before the remaining pages were built is built now.
    EnsurePageBuilt(page);
    page.show();
    for (const NavEntry& entry : kEntries)
        if (&entry.page(*this) == &page) emit PaneTextChanged(0, LoadStringId(entry.stringId));
}

void CZEL_USB_CPLView::SelectPage(const CDialogPage& page) {
    for (const NavEntry& entry : kEntries) {
        QTreeWidgetItem* item = this->*entry.item;
        if (&entry.page(*this) == &page && item) m_tree.setCurrentItem(item);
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
    m_link.OnDeviceChange(eventType, name);
    return true;
}

void CZEL_USB_CPLView::OnDriverEvent() { m_link.OnDriverEvent(); }

void CZEL_USB_CPLView::OnDestroy() {
    m_link.Stop();
    m_hDevNotify.reset();
}
