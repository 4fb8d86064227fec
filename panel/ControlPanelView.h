// The control panel view: the navigation tree on the left and one of five settings pages
// on the right. Owns the pages, the notificator, the device-event registration and the
// driver link, and reloads every page when the link wants it (device arrival or
// removal, driver notifications, a driver that went or came back).
#pragma once

#include <QIcon>
#include <QLine>
#include <QList>
#include <QRect>
#include <QWidget>
#include <array>
#include <chrono>
#include <cstdint>
#include <limits>
#include <memory>

#include "DlgPgASIOSettings.h"
#include "DlgPgChannels.h"
#include "DlgPgDevices.h"
#include "DlgPgSync.h"
#include "DriverLink.h"
#include "DriverNotice.h"
#include "ListCtrlEx.h"
#include "driver/ZivuUsbNotificator.h"

class QTreeWidgetItem;
class CDeviceEventNotifier;

class CZEL_USB_CPLView : public QWidget {
    Q_OBJECT
    // First, as the pages below are made with it.
    CDrv& m_drv;

public:
    // The view's template size, in dialog units; it grows with the font (DialogUnits).
    static constexpr QSize kTemplateSize{450, 239};
    // The longest a view that loads its hidden pages later waits for its first paint.
    static constexpr std::chrono::milliseconds kStartUpLimit{500};

    // `drv` is the connection and model the view and its pages use.
    explicit CZEL_USB_CPLView(CDrv& drv = theDrv, QWidget* parent = nullptr);
    ~CZEL_USB_CPLView() override;

    // The "-asio" option: the first initial update selects Settings instead of Devices.
    void SetAsio(bool asio) { m_bAsio = asio; }

    // A view whose window is shown at once loads the pages after the one shown first only
    // after its first paint: the window then appears as soon as what it shows is read.
    void SetLoadHiddenPagesLater(bool later) { m_loadHiddenLater = later; }

    // Every page reads its data (but see SetLoadHiddenPagesLater); only the page shown
    // first builds its controls, the others after the window's first paint
    // (BuildRemainingPages) or when first chosen.
    void OnInitialUpdate();
    // Ends the start-up (the pages still to load read their data, in the start-up's
    // order), then builds the controls of every page not built yet. The view does it
    // after its first paint; whoever reads hidden pages before that calls it.
    void BuildRemainingPages();
    void HidePages();
    void ReloadAllPages();
    void ReloadChannelPages();
    // Selects the tree entry of `page`, which shows it; nothing before the first update.
    void SelectPage(const CDialogPage& page);
    bool RegisterForDeviceNotifications(const char* interfaceClass);
    // A device interface event, handed to the driver link (see CDriverLink).
    bool OnDeviceChange(std::uint32_t eventType, const char* name);
    // The notificator's message: the driver link drains the notifications.
    void OnDriverEvent();
    // Stops the notificator and drops the device-event registration; the destructor
    // calls it when the owner has not.
    void OnDestroy();

    // How the view's link to the driver stood after its last reload or loss.
    DriverLinkState LinkState() const { return m_link.LinkState(); }
    // The connection, its notifications, reconnects and the spacing of reloads.
    CDriverLink& Link() { return m_link; }

    // The widest the view may be: the pages narrow down to what their controls need to
    // stay within it. INT_MAX (the start) lays them out at their template size.
    void LimitWidth(int width);

    // Where the pages stand in the view and their common size, for the view's font.
    QRect PageGeometry() const { return m_pageGeometry; }

    CTreeCtrlEx m_tree;
    QTreeWidgetItem* m_hItemOutputs = nullptr;
    QTreeWidgetItem* m_hItemInputs = nullptr;
    QTreeWidgetItem* m_hItemDevices = nullptr;
    QTreeWidgetItem* m_hItemSettings = nullptr;
    QTreeWidgetItem* m_hItemSync = nullptr;
    QList<QIcon> m_imageList;
    CDlgPgChannels m_dlgInputChannels{false, m_drv};
    CDlgPgChannels m_dlgOutputChannels{true, m_drv};
    CDlgPgDevices m_dlgDevices{m_drv};
    CDlgPgASIOSettings m_dlgSettings{m_drv};
    DlgPgSync m_dlgSync{m_drv};
    bool m_bFirstUpdate = true;
    CZivuUsbNotificator m_notificator;
    std::unique_ptr<CDeviceEventNotifier> m_hDevNotify;
    bool m_bAsio = false;

signals:
    // After every Reload() the view makes a page do.
    void PageReloaded(CDialogPage* page);
    // Pages built after the first update changed the view's size; the frame fits it again.
    void SizeChanged();
    // A text for one of the frame's status panes: 0 the caption of the page shown, 1 the
    // device count.
    void PaneTextChanged(int pane, const QString& text);
    // The driver appeared, went, stopped answering, or its devices came or went.
    void LinkStateChanged(DriverLinkState state);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void OnTreeSelChanged();
    // Shows a hidden page, built first if need be, and its caption in the status bar.
    void ShowPage(CDialogPage& page);
    void FitParentFrame();
    // Loads, in the start-up's order, the pages up to the `count`th, each made visible
    // once inside the still hidden view; the first page shown also builds its controls.
    void LoadPages(std::size_t count);
    // The start-up's remainder when hidden pages load later: the rest of the pages read
    // their data, every page is hidden and the chosen one shown, as at a start that
    // loads everything at once. Whatever asks the driver or changes pages runs it first,
    // so every request comes in the same order as then.
    void FinishStartUp();
    // The page the first update shows: Settings with "-asio", else Devices.
    CDialogPage& FirstPage();
    // Builds a loaded page's controls (once) and places it; the frame hears of a size
    // that changed.
    void EnsurePageBuilt(CDialogPage& page);

    // Links a page's signals to the view and the other pages.
    void ConnectPage(CDialogPage& page);
    void InsertEntries();
    void ReloadPage(CDialogPage& page);
    std::array<CDialogPage*, 5> Pages();
    // Places the tree, the separator lines and the pages after the template's dialog
    // units in the view's font, widening the tree or the pages where their texts need it.
    void LayOutControls();

    bool m_buildQueued = false;  // the build of the remaining pages waits in the queue
    bool m_loadHiddenLater = false;
    std::size_t m_pagesLoaded = 0;  // of Pages(), in their order
    bool m_startPending = false;    // FinishStartUp has yet to run
    bool m_choosingFirst = false;   // the first update selects the first page's entry
    QRect m_pageGeometry;
    QLine m_verticalLine;
    QLine m_topLine;
    int m_widthLimit = std::numeric_limits<int>::max();
    // After the notificator, which it drives.
    CDriverLink m_link{m_drv, m_notificator};
};

// Where the tree's icons are looked up: ":/icons/<id>.svg".
QString IconResourcePath(unsigned iconId);
