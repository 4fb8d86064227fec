// The Windows panel, the real program, against the stand-in kernel driver on the windows
// platform plugin: it starts and shows its frame, a later instance's "-exit" reaches it
// through the channel window and ends it with status 0, and "--version" and "--help"
// answer without a display.
#define WIN32_LEAN_AND_MEAN
#include <gtest/gtest.h>
#include <windows.h>

#include <QString>
#include <regex>
#include <string>
#include <vector>

#include "PeerProcess.h"
#include "StandinService.h"
#include "platform/InstanceChannel.h"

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
