// The main frame offscreen: hidden start, exact title, fixed size, closing only hides,
// status panes and menu prompts, settings selection while hidden, the tray icon's
// messages and menu, requests from other instances, and the termination signals.
#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollArea>
#include <QSystemTrayIcon>
#include <QTest>
#include <QTimer>
#include <QTreeWidgetItem>
#include <csignal>
#include <functional>

#include "app/App.h"
#include "app/FrameBody.h"
#include "app/MainFrame.h"
#include "app/QuitSignals.h"
#include "panel/ControlIds.h"
#include "panel/ControlPanelView.h"
#include "panel/SubDlgChannelNameEdit.h"
#include "panel/SubDlgDeviceNameEdit.h"
#include "res/Icons.h"
#include "res/StringTable.h"
#include "support/QtTestApp.h"
#include "support/ScopedRunDir.h"

namespace {

using platform::InstanceRequest;

const QString kTitle = "Tolvane KM-8 USB Control Panel";

class MainFrameTest : public testing::Test {
protected:
    void SetUp() override {
        zeltest::App();
        theApp.m_hIcon = AppIcon(128);
        frame = std::make_unique<CMainFrame>();
        QCoreApplication::processEvents();
    }
    void TearDown() override {
        frame.reset();
        theApp.m_hIcon = QIcon();
    }

    QAction* Action(unsigned command) {
        return frame->findChild<QAction*>(QString::number(command));
    }
    QMenu* TrayMenu() { return frame->findChild<QMenu*>(ctl_id::ObjectName(ctl_id::kTrayMenu)); }
    CZEL_USB_CPLView* View() { return frame->GetActiveView(); }

    zeltest::ScopedRunDir runDir;
    std::unique_ptr<CMainFrame> frame;
};

TEST_F(MainFrameTest, TheWindowIconGetsItsOtherSizesOnceTheFrameIsShown) {
    // Every size an icon has goes to the display as the window is made: until the frame
    // is first shown it carries only the title bar's.
    EXPECT_EQ(frame->windowIcon().availableSizes(), (QList<QSize>{{16, 16}, {32, 32}}));
    frame->show();
    const QList<QSize> all = AppIcon(ids::IDR_MAINFRAME).availableSizes();
    ASSERT_GT(all.size(), 2);
    QCoreApplication::processEvents();
    EXPECT_EQ(frame->windowIcon().availableSizes(), all);
}

TEST_F(MainFrameTest, StartsHiddenWithTheExactTitleAtAFixedSize) {
    EXPECT_FALSE(frame->isVisible());
    EXPECT_EQ(frame->windowTitle(), kTitle);
    EXPECT_EQ(frame->minimumSize(), frame->maximumSize());
    EXPECT_FALSE(frame->windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(frame->windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_EQ(AfxGetMainWnd(), frame.get());
    ASSERT_TRUE(View());
    EXPECT_EQ(frame->centralWidget(), frame->Body());
    EXPECT_EQ(frame->Body()->Scroller()->widget(), View());
    EXPECT_EQ(frame->GetPaneText(0), "Ready") << "the idle message wins after start";
    ASSERT_TRUE(frame->m_trayIcon.ShellIcon());
    EXPECT_EQ(frame->m_trayIcon.ShellIcon()->toolTip(), kTitle);
    EXPECT_TRUE(platform::RunningInstance::Find(kTitle.toStdString()));

    frame->show();
    EXPECT_EQ(frame->windowTitle(), kTitle);
    frame.reset();
    EXPECT_EQ(AfxGetMainWnd(), nullptr);
}

TEST_F(MainFrameTest, WithATrayClosingOnlyHides) {
    frame->SetTrayCheck([] { return true; });
    frame->show();
    EXPECT_FALSE(frame->close()) << "the close button and Alt+F4 arrive as a close request";
    EXPECT_FALSE(frame->isVisible());
    frame->show();
    Action(ids::ID_HIDE_WINDOW)->trigger();
    EXPECT_FALSE(frame->isVisible());
    EXPECT_TRUE(View());
    EXPECT_TRUE(frame->m_trayIcon.ShellIcon());
}

// Without a tray host a hidden frame could not be brought back from the desktop: hiding
// minimises and closing ends the program. A tray that appears later is followed.
TEST_F(MainFrameTest, WithoutATrayHidingMinimisesAndClosingQuits) {
    bool tray = false;
    frame->SetTrayCheck([&tray] { return tray; });
    frame->show();
    Action(ids::ID_HIDE_WINDOW)->trigger();
    EXPECT_TRUE(frame->isVisible());
    EXPECT_TRUE(frame->isMinimized());

    tray = true;
    frame->showNormal();
    EXPECT_FALSE(frame->close());
    EXPECT_FALSE(frame->isVisible());
    EXPECT_TRUE(View()) << "hidden into the tray that came";

    tray = false;
    frame->show();
    EXPECT_FALSE(frame->close());
    QCoreApplication::sendPostedEvents();
    EXPECT_FALSE(View()) << "the frame ended as with Quit";
    EXPECT_FALSE(frame->m_trayIcon.ShellIcon());
}

TEST_F(MainFrameTest, StatusPanesKeepTheirOwnTexts) {
    auto* pane0 = frame->findChild<QLabel*>("pane0");
    auto* pane1 = frame->findChild<QLabel*>("pane1");
    ASSERT_TRUE(pane0 && pane1);
    // The template widths at least; more with a font wider than the templates' own.
    EXPECT_GE(pane0->minimumWidth(), 200);
    EXPECT_GE(pane1->width(), 150);
    EXPECT_EQ(pane1->minimumWidth(), pane1->maximumWidth());
    frame->SetStatusText("Devices");
    frame->SetPaneText(1, "2 Device(s) connected.");
    frame->SetPaneText(2, "nowhere");
    frame->SetPaneText(-1, "nowhere");
    EXPECT_EQ(pane0->text(), "Devices");
    EXPECT_EQ(pane1->text(), "2 Device(s) connected.");
    frame->SetPaneText(0, "Settings");
    EXPECT_EQ(frame->GetPaneText(0), "Settings");
}

TEST_F(MainFrameTest, MenusShowTheirPromptsInPaneZeroThenReady) {
    const QList<QAction*> menus = frame->menuBar()->actions();
    ASSERT_EQ(menus.size(), 2);
    EXPECT_EQ(menus[0]->text(), "&File");
    EXPECT_EQ(menus[1]->text(), "&Info");
    const struct {
        unsigned command;
        const char* text;
        const char* prompt;
    } items[] = {
        {ids::ID_HIDE_WINDOW, "&Close", "Close the window; the control panel keeps running"},
        {ids::ID_APP_EXIT, "&Quit", "Quit the control panel"},
        {ids::ID_APP_ABOUT, "&About Control Panel...",
         "Display program information, version number and copyright"},
    };
    frame->show();
    const QString pane1 = frame->GetPaneText(1);
    for (const auto& item : items) {
        SCOPED_TRACE(item.text);
        QAction* action = Action(item.command);
        ASSERT_TRUE(action);
        EXPECT_EQ(action->text(), item.text);
        auto* menu = qobject_cast<QMenu*>(action->parent());
        ASSERT_TRUE(menu);
        frame->SetStatusText("Devices");
        // Opened from the menu bar, as the user opens it.
        frame->menuBar()->setActiveAction(menu->menuAction());
        ASSERT_TRUE(menu->isVisible());
        menu->setActiveAction(action);
        EXPECT_EQ(frame->GetPaneText(0), item.prompt);
        EXPECT_EQ(frame->GetPaneText(1), pane1) << "prompts leave the device count alone";
        menu->hide();
        EXPECT_EQ(frame->GetPaneText(0), "Ready");
    }
}

TEST_F(MainFrameTest, SelectSettingsWhileHiddenSelectsWithoutShowing) {
    ASSERT_TRUE(View() && View()->m_hItemSettings);
    EXPECT_NE(View()->m_tree.currentItem(), View()->m_hItemSettings);
    frame->OnInstanceRequest(InstanceRequest::SelectSettings);
    QCoreApplication::processEvents();
    EXPECT_EQ(View()->m_tree.currentItem(), View()->m_hItemSettings);
    EXPECT_FALSE(frame->isVisible());
    EXPECT_EQ(frame->OnSelectSettings(), 0);
    EXPECT_EQ(View()->m_tree.currentItem(), View()->m_hItemSettings);
}

TEST_F(MainFrameTest, TrayMessagesOpenTheFrameOrItsMenu) {
    const struct {
        std::uint32_t id;
        std::uint32_t mouse;
        bool opens;
        bool menu;
    } cases[] = {
        {CMainFrame::kTrayIconId, WM_LBUTTONDOWN, true, false},
        {CMainFrame::kTrayIconId, WM_LBUTTONDBLCLK, true, false},
        {CMainFrame::kTrayIconId, WM_RBUTTONDOWN, false, true},
        {CMainFrame::kTrayIconId, WM_RBUTTONDBLCLK, false, true},
        {CMainFrame::kTrayIconId, 0x202 /* left up */, false, false},
        {CMainFrame::kTrayIconId, 0x205 /* right up */, false, false},
        {CMainFrame::kTrayIconId, WM_MBUTTONDOWN, false, false},
        {CMainFrame::kTrayIconId, 0x200 /* move */, false, false},
        {0x42424243, WM_LBUTTONDOWN, false, false},
        {0, WM_RBUTTONDOWN, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.id << " " << c.mouse);
        frame->hide();
        // Through the event queue, as the icon delivers its clicks.
        QCoreApplication::postEvent(frame.get(), new CTrayIconEvent(c.id, c.mouse));
        QCoreApplication::processEvents();
        EXPECT_EQ(frame->isVisible(), c.opens);
        QMenu* menu = TrayMenu();
        EXPECT_EQ(menu && menu->isVisible(), c.menu);
        if (menu) {
            QStringList texts;
            for (QAction* a : menu->actions()) texts << a->objectName() + ":" + a->text();
            EXPECT_EQ(texts, QStringList({"32772:&Open", "32773:&Quit"}));
            menu->close();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
}

TEST_F(MainFrameTest, TrayMenuOpensAndQuitsWithAPostedExit) {
    frame->OnTrayIcon(CMainFrame::kTrayIconId, WM_RBUTTONDOWN);
    ASSERT_TRUE(TrayMenu());
    TrayMenu()->findChild<QAction*>(QString::number(ids::ID_TRAY_OPEN))->trigger();
    EXPECT_TRUE(frame->isVisible());

    frame->OnTrayIcon(CMainFrame::kTrayIconId, WM_RBUTTONDOWN);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(TrayMenu());
    TrayMenu()->findChild<QAction*>(QString::number(ids::ID_TRAY_QUIT))->trigger();
    EXPECT_TRUE(View()) << "the exit is posted, not handled at once";
    EXPECT_TRUE(frame->m_trayIcon.ShellIcon());
    QCoreApplication::processEvents();
    EXPECT_FALSE(View());
    EXPECT_FALSE(frame->m_trayIcon.ShellIcon()) << "quitting removes the tray icon";
    EXPECT_FALSE(frame->isVisible());
    EXPECT_FALSE(platform::RunningInstance::Find(kTitle.toStdString()));
}

TEST_F(MainFrameTest, FileQuitEndsTheSameWay) {
    Action(ids::ID_APP_EXIT)->trigger();
    EXPECT_FALSE(View());
    EXPECT_FALSE(frame->m_trayIcon.ShellIcon());
}

TEST_F(MainFrameTest, OtherInstancesReachTheFrameThroughItsChannel) {
    auto running = platform::RunningInstance::Find(kTitle.toStdString());
    ASSERT_TRUE(running);
    running->Post(InstanceRequest::SelectSettings);
    running->Post(InstanceRequest::Activate);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return frame->isVisible() && View()->m_tree.currentItem() == View()->m_hItemSettings;
        },
        5000));

    // Activation restores a minimised frame; the tray's Open shows it as it was.
    frame->showMinimized();
    frame->OnTrayOpen();
    EXPECT_TRUE(frame->isMinimized());
    running->Post(InstanceRequest::Activate);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !frame->isMinimized(); }, 5000));
    EXPECT_TRUE(frame->isVisible());

    running->Post(InstanceRequest::Quit);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !View(); }, 5000));
}

// Every quit command ends the program cleanly while any modal window is open, each
// opened the way the panel opens it (on the stack, some owned by a page of the view).
// The window's loop returns first; the frame goes only after the event loop has ended.
TEST_F(MainFrameTest, QuitWhileAModalWindowIsOpenEndsTheLoopCleanly) {
    struct Modal {
        const char* name;
        std::function<void(CMainFrame&)> open;
    };
    const Modal modals[] = {
        {"synchronisation error box",
         [](CMainFrame& f) {
             DlgPgSync::ShowWarningBox(&f.GetActiveView()->m_dlgSync, "Error",
                                       "Select Sample Rate failed.");
         }},
        {"device name",
         [](CMainFrame&) {
             _ZEL_USB_DEVICE_PROPERTIES device{};
             CSubDlgDeviceNameEdit(&device).DoModal();
         }},
        {"channel name",
         [](CMainFrame&) {
             _ZEL_USB_CHANNEL_PROPERTIES channel{};
             CSubDlgChannelNameEdit(&channel).DoModal();
         }},
        {"about box", [](CMainFrame&) { theApp.OnAppAbout(); }},
    };
    const std::pair<const char*, std::function<void(CMainFrame&)>> quits[] = {
        {"tray Quit", [](CMainFrame& f) { f.OnCommand(ids::ID_TRAY_QUIT); }},
        {"File > Quit", [](CMainFrame& f) { f.OnCommand(ids::ID_APP_EXIT); }},
        {"-exit",
         [](CMainFrame&) {
             platform::RunningInstance::Find(kTitle.toStdString())->Post(InstanceRequest::Quit);
         }},
    };
    for (const Modal& modal : modals) {
        for (const auto& entry : quits) {
            // Named apart: clang 14 cannot capture a structured binding in a lambda.
            const char* const quitName = entry.first;
            const std::function<void(CMainFrame&)>& quit = entry.second;
            SCOPED_TRACE(std::string(modal.name) + ", " + quitName);
            if (!frame) frame = std::make_unique<CMainFrame>();
            bool modalReturned = false;
            QTimer::singleShot(0, frame.get(), [&] {
                modal.open(*frame);
                modalReturned = true;
            });
            // Another top-level window, as the tray icon's own is on an XEmbed tray: it
            // must still take clicks, or the tray's menu cannot open.
            QPushButton otherWindow("tray icon");
            otherWindow.show();
            bool otherClicked = false;
            QObject::connect(&otherWindow, &QPushButton::clicked, [&] { otherClicked = true; });
            QTimer watch;
            watch.callOnTimeout([&] {
                if (!QApplication::activeModalWidget()) return;
                watch.stop();
                // Through the window system's way in, where modal windows block input.
                QTest::mouseClick(otherWindow.windowHandle(), Qt::LeftButton, {},
                                  otherWindow.rect().center());
                quit(*frame);
            });
            watch.start(5);
            EXPECT_EQ(QApplication::exec(), 0);
            EXPECT_TRUE(modalReturned);
            EXPECT_TRUE(otherClicked) << "the modal window blocks the whole program";
            EXPECT_FALSE(QApplication::activeModalWidget());
            EXPECT_FALSE(frame->m_trayIcon.ShellIcon()) << "the tray icon goes at once";
            frame.reset();  // what ExitInstance does once the loop has returned
        }
    }
}

// A termination signal while the panel starts, before its frame exists, is kept and
// quits the frame as soon as there is one.
TEST(QuitSignals, ASignalBeforeTheFrameQuitsItOnceItExists) {
    zeltest::App();
    zeltest::ScopedRunDir runDir;
    CQuitSignals::CatchForProcess();
    for (const int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal);
        ASSERT_EQ(raise(signal), 0);
        CMainFrame frame;
        EXPECT_TRUE(QTest::qWaitFor([&] { return !frame.GetActiveView(); }, 5000));
    }
}

TEST(TrayIcon, NeedsAWindowAndCutsTheTip) {
    zeltest::App();
    CTrayIcon tray;
    EXPECT_EQ(tray.Add(AppIcon(128), "tip"), 0);
    EXPECT_EQ(tray.Remove(), 0);
    EXPECT_FALSE(tray.ShellIcon());
    QWidget window;
    tray.Init(&window, CMainFrame::kTrayIconId);
    tray.Add(AppIcon(128), QString(127, 'a') + "bcdef");
    ASSERT_TRUE(tray.ShellIcon());
    EXPECT_EQ(tray.ShellIcon()->toolTip(), QString(127, 'a'));
    EXPECT_NE(tray.Remove(), 0);
    EXPECT_FALSE(tray.ShellIcon());
}

}  // namespace
