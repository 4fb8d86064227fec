// The control panel view: the navigation tree on the left and one of five settings pages
// on the right. Owns the pages, the notificator and the device-event registration, and
// makes every page reload after device arrival or removal and driver notifications.
#pragma once

#include <QElapsedTimer>
#include <QIcon>
#include <QLine>
#include <QList>
#include <QRect>
#include <QTimer>
#include <QWidget>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <limits>
#include <memory>

#include "DlgPgASIOSettings.h"
#include "DlgPgChannels.h"
#include "DlgPgDevices.h"
#include "DlgPgSync.h"
#include "DriverNotice.h"
#include "DriverReconnectWatch.h"
#include "ListCtrlEx.h"
#include "driver/MessageTarget.h"
#include "driver/ZivuUsbNotificator.h"

class QTreeWidgetItem;
class CDeviceEventNotifier;

class CZEL_USB_CPLView : public QWidget, public IMessageTarget {
    Q_OBJECT
    // First, as the pages below are made with it.
    CDrv& m_drv;

public:
    // The view's template size, in dialog units; it grows with the font (DialogUnits).
    static constexpr QSize kTemplateSize{450, 239};
    // Notifications read per turn of the event loop; the rest wait for a later turn, so
    // a driver that never runs out of notifications cannot freeze the window.
    static constexpr int kDrainBatch = 64;
    // The longest the user-interface thread waits for one answer of the driver. A driver
    // that does not answer in time counts as gone until it answers again.
    static constexpr std::chrono::milliseconds kDriverAnswerLimit{500};
    // The least time between the end of one reload (or reconnect) that device events or
    // driver notifications asked for and the start of the next: while they keep coming the
    // window gets this much time to itself between two reloads. The first one after a
    // quiet spell starts at once, and the last one always comes.
    static constexpr std::chrono::milliseconds kReloadSpacing{200};

    // `drv` is the connection and model the view and its pages use.
    explicit CZEL_USB_CPLView(CDrv& drv = theDrv, QWidget* parent = nullptr);
    ~CZEL_USB_CPLView() override;

    // The "-asio" option: the first initial update selects Settings instead of Devices.
    void SetAsio(bool asio) { m_bAsio = asio; }

    // Every page reads its data; only the page shown first builds its controls, the
    // others after the window's first paint (BuildRemainingPages) or when first chosen.
    void OnInitialUpdate();
    // Builds the controls of every loaded page not built yet; no request. The view does
    // it after its first paint; whoever reads hidden pages before that calls it.
    void BuildRemainingPages();
    void HidePages();
    void ReloadAllPages();
    void ReloadChannelPages();
    // Selects the tree entry of `page`, which shows it; nothing before the first update.
    void SelectPage(const CDialogPage& page);
    bool RegisterForDeviceNotifications(const char* interfaceClass);
    // A device interface event; only arrivals and removals with a name count, and all of
    // them in one turn of the event loop give one reconnect on a later one, no sooner than
    // the reload spacing allows.
    bool OnDeviceChange(std::uint32_t eventType, const char* name);
    // Closes both connections, opens the driver again, restarts the notificator on the
    // new connection and reloads every page (which show the no-driver state on failure).
    void ReconnectAndReload();
    // Reads the pending driver notifications (at most kDrainBatch this turn) and, once
    // the queue has run dry, reloads the pages once for all the changes it held.
    void OnDriverEvent();
    // A connection broke: a driver that hung up is reconnected; one that did not answer
    // is asked nothing more until it answers again, and the pages show no driver.
    void OnConnectionLost();
    // Stops the notificator and drops the device-event registration; the destructor
    // calls it when the owner has not.
    void OnDestroy();

    // How the view's link to the driver stood after its last reload or loss.
    DriverLinkState LinkState() const { return m_linkState; }

    // The widest the view may be: the pages narrow down to what their controls need to
    // stay within it. INT_MAX (the start) lays them out at their template size.
    void LimitWidth(int width);

    // Where the pages stand in the view and their common size, for the view's font.
    QRect PageGeometry() const { return m_pageGeometry; }

    // Thread-safe: posts the message to the user-interface thread.
    void PostToTarget(std::uint32_t message, std::uint32_t wParam, std::uint32_t lParam) override;

    void SetReloadSpacing(std::chrono::milliseconds spacing) { m_reloadSpacing = spacing; }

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
    CDriverReconnectWatch m_reconnectWatch;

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
    void customEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void OnTreeSelChanged();
    void FitParentFrame();
    void CreatePages();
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
    // Opens the driver and links the connection's losses, the reconnect watch and the
    // refresh timer to the view.
    void ConnectDriver();
    // Connected and not known to leave requests unanswered.
    bool DriverAnswers();
    // A reconnect at once, on the next turn (the driver came back or hung up).
    void QueueReconnect();
    // The reconnect or reload that events asked for, as soon as the spacing allows.
    void ScheduleRefresh();
    void PostRefresh();
    void Refresh();
    // Arms the reconnect watch to suit the connection as the last attempt left it.
    void WatchConnection();
    void UpdateLinkState();

    bool m_buildQueued = false;  // the build of the remaining pages waits in the queue
    QRect m_pageGeometry;
    QLine m_verticalLine;
    QLine m_topLine;
    bool m_drainQueued = false;    // a continuation of the drain is waiting in the queue
    bool m_reloadPending = false;  // the drain read a change; reload once it runs dry
    bool m_reconnectWanted = false;
    bool m_reloadWanted = false;
    bool m_refreshPosted = false;  // the refresh event is waiting in the queue
    QTimer m_refreshTimer;         // single shot: the spacing since the last refresh
    QElapsedTimer m_sinceRefresh;  // from the end of the last refresh
    std::chrono::milliseconds m_reloadSpacing = kReloadSpacing;
    std::atomic<bool> m_driverEventQueued{false};  // set by the notificator's thread
    bool m_lostShown = false;  // the pages show that the connection went unanswered
    std::atomic<bool> m_lostQueued{false};
    bool m_destroyed = false;  // OnDestroy ran: no reconnects any more
    DriverLinkState m_linkState = DriverLinkState::Absent;
    int m_widthLimit = std::numeric_limits<int>::max();
};

// Where the tree's icons are looked up: ":/icons/<id>.svg".
QString IconResourcePath(unsigned iconId);
