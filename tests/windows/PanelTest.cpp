// The Windows panel against the stand-in kernel driver, on the windows platform plugin:
// the first instance's frame with its title, pages and the driver's devices, a refused
// rate change and its message box, later instances of the real program reaching the
// frame; and the program on its own: start, "-exit", and "--version" without a display.
#define WIN32_LEAN_AND_MEAN
#include <gtest/gtest.h>
#include <windows.h>

#include <QComboBox>
#include <QMessageBox>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QTest>
#include <regex>
#include <string>
#include <vector>

#include "PeerProcess.h"
#include "StandinService.h"
#include "app/App.h"
#include "app/MainFrame.h"
#include "panel/ControlIds.h"
#include "panel/ControlPanelView.h"
#include "panel/ListCtrlEx.h"
#include "platform/InstanceChannel.h"
#include "support/QtTestApp.h"

namespace {

const QString kTitle = "Tolvane KM-8 USB Control Panel";
constexpr const char* kProgram = "zel-usb-cpl.exe";
// A bound for a broken run, not a timing expectation.
constexpr int kWaitMs = 60000;

// The visible top-level window of process `pid` titled like the frame, if any.
HWND VisibleFrameOf(DWORD pid) {
    struct Search {
        DWORD pid;
        HWND found;
    } search{pid, nullptr};
    EnumWindows(
        [](HWND window, LPARAM param) -> BOOL {
            auto* s = reinterpret_cast<Search*>(param);
            DWORD owner = 0;
            GetWindowThreadProcessId(window, &owner);
            wchar_t text[128] = {};
            GetWindowTextW(window, text, 128);
            if (owner == s->pid && IsWindowVisible(window) &&
                QString::fromWCharArray(text) == kTitle) {
                s->found = window;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

class StandinTest : public testing::Test {
protected:
    static void SetUpTestSuite() { s_standin = new std::string(wintest::StartStandin()); }
    static void TearDownTestSuite() {
        delete s_standin;
        s_standin = nullptr;
    }
    void SetUp() override { ASSERT_EQ(*s_standin, ""); }

    static inline std::string* s_standin = nullptr;
};

// The first instance in this process, started as the program starts it.
class PanelFrame : public StandinTest {
protected:
    void SetUp() override {
        StandinTest::SetUp();
        // The Windows build carries only the windows platform plugin, and wine passes no
        // QT_ variable of the environment on to Windows programs.
        qputenv("QT_QPA_PLATFORM", "windows");
        zeltest::App();
        ASSERT_TRUE(theApp.InitInstance("", [] {}));
        frame = theApp.MainFrame();
        view = frame->GetActiveView();
        ASSERT_TRUE(view);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(frame));
    }
    void TearDown() override {
        theApp.ExitInstance();
        theApp.m_hMutex.reset();
        theApp.m_bAsio = false;
    }

    // Runs the real program with `arguments` while this process's window messages and
    // Qt events go on; its exit code.
    static int RunProgram(const std::string& arguments) {
        wintest::PeerProcess program(arguments, kProgram);
        if (!QTest::qWaitFor([&] { return program.Ended(); }, kWaitMs)) return -1;
        return program.Wait();
    }

    CMainFrame* frame = nullptr;
    CZEL_USB_CPLView* view = nullptr;
};

TEST_F(PanelFrame, ShowsTheTitleTheFivePagesTheTrayIconAndTheDriversDevices) {
    const HWND window = reinterpret_cast<HWND>(frame->winId());
    wchar_t text[128] = {};
    GetWindowTextW(window, text, 128);
    EXPECT_EQ(QString::fromWCharArray(text), kTitle);
    EXPECT_TRUE(IsWindowVisible(window));
    ASSERT_TRUE(frame->m_trayIcon.ShellIcon());
    EXPECT_TRUE(frame->m_trayIcon.ShellIcon()->isVisible());

    QStringList pages;
    for (int i = 0; i < view->m_tree.topLevelItemCount(); ++i)
        pages << view->m_tree.topLevelItem(i)->text(0);
    EXPECT_EQ(pages, (QStringList{"Devices", "Input Channels", "Output Channels", "Synchronisation",
                                  "Settings"}));
    EXPECT_EQ(view->m_tree.currentItem(), view->m_hItemDevices);

    auto* devices =
        view->m_dlgDevices.findChild<CListCtrlEx*>(ctl_id::ObjectName(ctl_id::kDeviceList));
    ASSERT_TRUE(devices);
    ASSERT_EQ(devices->GetItemCount(), 2);
    EXPECT_EQ(devices->GetItemText(0, 0), "Standin 11");
    EXPECT_EQ(devices->GetItemText(1, 0), "Standin 12");
}

TEST_F(PanelFrame, ARateChangeRefusedWhileStreamingIsReportedInAMessageBox) {
    view->m_tree.setCurrentItem(view->m_hItemSync);
    auto* rates = view->m_dlgSync.findChild<QComboBox*>(ctl_id::ObjectName(ctl_id::kSampleRate));
    auto* apply =
        view->m_dlgSync.findChild<QPushButton*>(ctl_id::ObjectName(ctl_id::kApplySampleRate));
    ASSERT_TRUE(rates && apply);
    ASSERT_EQ(rates->count(), 2);
    ASSERT_EQ(rates->currentIndex(), 1);  // 48 kHz, the driver's current rate
    QTest::keyClick(rates, Qt::Key_Up);
    ASSERT_TRUE(apply->isEnabled());

    QString caption, message;
    bool shown = false;
    zeltest::AnswerNextModal([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        shown = box && box->isVisible();
        if (box) {
            caption = box->windowTitle();
            message = box->text();
        }
        modal->close();
    });
    apply->click();
    EXPECT_TRUE(shown);
    EXPECT_EQ(caption, "Error");
    EXPECT_EQ(message, "Select Sample Rate failed, Audio Streaming is in progress.");
    // The page shows again what the driver runs.
    EXPECT_EQ(rates->currentIndex(), 1);
    EXPECT_FALSE(apply->isEnabled());
}

// Later instances find the frame's channel window and post to it; the frame watches the
// channel with a QWinEventNotifier.
TEST_F(PanelFrame, LaterInstancesSelectTheSettingsPageAndEndTheFrame) {
    frame->hide();
    ASSERT_NE(view->m_tree.currentItem(), view->m_hItemSettings);
    EXPECT_EQ(RunProgram("-asio"), 0);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return view->m_tree.currentItem() == view->m_hItemSettings && frame->isVisible(); },
        kWaitMs));

    EXPECT_EQ(RunProgram("-exit"), 0);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return !platform::RunningInstance::Find(kTitle.toStdString()); }, kWaitMs))
        << "the channel goes with the frame";
    EXPECT_FALSE(frame->isVisible());
}

using PanelProgram = StandinTest;

TEST_F(PanelProgram, StartsWithItsFrameShownAndALaterExitEndsItWithStatusZero) {
    wintest::PeerProcess panel("", kProgram);
    ASSERT_TRUE(panel.Started());
    HWND window = nullptr;
    for (int waited = 0; waited < kWaitMs && !panel.Ended(); waited += 50) {
        if ((window = VisibleFrameOf(panel.Id()))) break;
        Sleep(50);
    }
    ASSERT_TRUE(window) << "no visible frame";

    wintest::PeerProcess exit("-exit", kProgram);
    EXPECT_EQ(exit.Wait(), 0);
    EXPECT_EQ(panel.Wait(), 0);
}

// Runs the program with its standard output on a pipe and without DISPLAY in its
// environment (under wine: no X display to open); what it printed, and its exit code.
std::string RunWithoutDisplay(const std::string& arguments, int* exitCode) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0)) return {};
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);

    std::vector<wchar_t> environment;
    wchar_t* block = GetEnvironmentStringsW();
    for (const wchar_t* entry = block; *entry; entry += wcslen(entry) + 1)
        if (_wcsnicmp(entry, L"DISPLAY=", 8) != 0)
            environment.insert(environment.end(), entry, entry + wcslen(entry) + 1);
    environment.push_back(L'\0');
    FreeEnvironmentStringsW(block);

    const std::string path = wintest::PeerProcess::BesideSelf(kProgram);
    std::string commandLine = "\"" + path + "\" " + arguments;
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = writeEnd;
    startup.hStdError = writeEnd;
    PROCESS_INFORMATION info{};
    const BOOL started =
        CreateProcessA(path.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                       CREATE_UNICODE_ENVIRONMENT, environment.data(), nullptr, &startup, &info);
    CloseHandle(writeEnd);
    std::string output;
    if (started) {
        char buffer[256];
        DWORD read = 0;
        while (ReadFile(readEnd, buffer, sizeof buffer, &read, nullptr) && read > 0)
            output.append(buffer, read);
        DWORD code = 0;
        if (WaitForSingleObject(info.hProcess, kWaitMs) == WAIT_OBJECT_0)
            GetExitCodeProcess(info.hProcess, &code);
        else
            code = static_cast<DWORD>(-1);
        *exitCode = static_cast<int>(code);
        CloseHandle(info.hProcess);
        CloseHandle(info.hThread);
    }
    CloseHandle(readEnd);
    return output;
}

// The program is a window program (no console of its own); what it prints reaches the
// handles it was given.
TEST(PanelProgramOutput, VersionAndHelpAnswerWithoutADisplay) {
    struct Case {
        const char* arguments;
        const char* pattern;
    };
    const Case cases[] = {
        {"--VERSION", "zel-usb-cpl [0-9]+\\.[0-9]+\\.[0-9]+\\r?\\n"},
        {"-hide --help", "usage: zel-usb-cpl(.|\\r|\\n)*"},
    };
    for (const Case& c : cases) {
        int code = -1;
        const std::string output = RunWithoutDisplay(c.arguments, &code);
        EXPECT_TRUE(std::regex_match(output, std::regex(c.pattern)))
            << c.arguments << ": " << output;
        EXPECT_EQ(code, 0) << c.arguments;
    }
    EXPECT_FALSE(platform::RunningInstance::Find(kTitle.toStdString()));
}

}  // namespace
