// The tray icon with real tray hosts: an XEmbed tray (trayer) and a StatusNotifierWatcher
// on a private session bus (python3-dbusmock).
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include "E2eSession.h"

namespace e2e {
namespace {

class TrayE2e : public Session {
protected:
    static bool ParentIsRoot(unsigned long window) {
        const std::string info = Shell("xwininfo -children -id " + std::to_string(window));
        const auto at = info.find("Parent window id:");
        if (at == std::string::npos) return false;
        const std::string line = info.substr(at, info.find('\n', at) - at);
        return line.find("(the root window)") != std::string::npos;
    }
    // The icon's window once the tray host has embedded it (its parent is no longer root).
    std::optional<unsigned long> EmbeddedIcon(pid_t pid) {
        std::istringstream ids(Shell("xdotool search --pid " + std::to_string(pid)));
        for (std::string id; std::getline(ids, id);) {
            if (id.empty()) continue;
            const unsigned long window = std::stoul(id);
            if (!ParentIsRoot(window) && Viewable(window)) return window;
        }
        return std::nullopt;
    }
    void Click(unsigned long window, int button) {
        Shell("xdotool mousemove --window " + std::to_string(window) + " 8 8 click " +
              std::to_string(button));
    }
    // Right-clicks the icon until its menu shows: a click that lands while the panel is
    // still busy with the previous one can be swallowed, as it can for a user. `others`:
    // the top-level windows besides the frame that are open already (a dialog).
    bool OpenMenu(unsigned long icon, pid_t pid, int others = 0) {
        for (int attempt = 0; attempt < 4; ++attempt) {
            Click(icon, 3);
            if (WaitFor([&] { return TopLevelsBesidesTheFrame(pid) > others; }, 4s)) return true;
        }
        return false;
    }
    // The tray menu is a viewable top-level window of the panel besides the frame.
    int TopLevelsBesidesTheFrame(pid_t pid) {
        const auto frame = FrameWindow();
        int count = 0;
        for (unsigned long w : ViewableWindowsOf(pid)) {
            if (frame && w == *frame) continue;
            count += ParentIsRoot(w);
        }
        return count;
    }
};

TEST_F(TrayE2e, XEmbedTrayIconOpensTheFrameAndItsMenuQuits) {
    if (SkipWithout("trayer"))
        GTEST_SKIP() << "trayer is not installed (scripts/setup installs it)";
    StartTrayHost();
    auto panel = StartPanel({"-hide"});
    std::optional<unsigned long> icon;
    ASSERT_TRUE(WaitFor([&] { return (icon = EmbeddedIcon(panel->Pid())).has_value(); }))
        << "the icon was not embedded in the tray";
    EXPECT_FALSE(FrameViewable());

    Click(*icon, 1);
    ASSERT_TRUE(WaitFor([&] { return FrameViewable(); }));
    Shell(Bin("zel-e2e-xclose") + " " + std::to_string(*FrameWindow()));
    ASSERT_TRUE(WaitFor([&] { return !FrameViewable(); }));
    EXPECT_TRUE(EmbeddedIcon(panel->Pid())) << "hiding keeps the icon";

    ASSERT_TRUE(OpenMenu(*icon, panel->Pid()));
    Shell("xdotool key o");  // &Open
    EXPECT_TRUE(WaitFor([&] { return FrameViewable(); }));

    ASSERT_TRUE(OpenMenu(*icon, panel->Pid()));
    Shell("xdotool key q");  // &Quit
    EXPECT_EQ(panel->Wait(20s), 0);
    EXPECT_FALSE(EmbeddedIcon(panel->Pid()));
}

// The tray's Quit works while a modal window is open: the dialog holds up only the frame,
// not the tray icon's own window.
TEST_F(TrayE2e, XEmbedTrayMenuQuitsWhileTheAboutBoxIsOpen) {
    if (SkipWithout("trayer"))
        GTEST_SKIP() << "trayer is not installed (scripts/setup installs it)";
    StartTrayHost();
    StartDaemon(1);
    auto panel = StartPanel({});
    std::optional<unsigned long> icon;
    ASSERT_TRUE(WaitFor([&] { return (icon = EmbeddedIcon(panel->Pid())).has_value(); }))
        << "the icon was not embedded in the tray";
    ASSERT_TRUE(OpenAboutBox(*panel));

    ASSERT_TRUE(OpenMenu(*icon, panel->Pid(), 1)) << "the tray menu did not open";
    Shell("xdotool key q");  // &Quit
    EXPECT_EQ(panel->Wait(20s), 0);
}

TEST_F(TrayE2e, StatusNotifierItemRegistersWithTheWatcherAndOpensOnActivate) {
    for (const char* program : {"dbus-daemon", "dbus-send", "/usr/bin/python3"})
        if (SkipWithout(program)) GTEST_SKIP() << program << " is not installed";
    if (Lacks("python3-dbusmock", "/usr/bin/python3 -c 'import dbusmock'"))
        GTEST_SKIP() << "python3-dbusmock is not installed (scripts/setup installs it)";

    // A private session bus, and a mock watcher on it that says a tray host is there.
    auto bus = std::make_unique<Process>(
        std::vector<std::string>{"dbus-daemon", "--session", "--nofork", "--print-address=1"},
        LogPath("dbus"));
    std::string address;
    ASSERT_TRUE(WaitFor([&] {
        std::ifstream in(LogPath("dbus"));
        std::getline(in, address);
        return address.rfind("unix:", 0) == 0;
    }));
    setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
    const std::string mockLog = m_dir + "/watcher-calls.log";
    auto watcher = std::make_unique<Process>(
        std::vector<std::string>{"/usr/bin/python3", "-m", "dbusmock", "--session", "-l", mockLog,
                                 "org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher",
                                 "org.kde.StatusNotifierWatcher"},
        LogPath("watcher"));
    const std::string setUp =
        "import dbus\n"
        "o = dbus.SessionBus().get_object('org.kde.StatusNotifierWatcher', "
        "'/StatusNotifierWatcher')\n"
        "m = dbus.Interface(o, 'org.freedesktop.DBus.Mock')\n"
        "i = 'org.kde.StatusNotifierWatcher'\n"
        "m.AddProperty(i, 'IsStatusNotifierHostRegistered', True)\n"
        "m.AddProperty(i, 'ProtocolVersion', dbus.Int32(0))\n"
        "m.AddProperty(i, 'RegisteredStatusNotifierItems', dbus.Array([], signature='s'))\n"
        "m.AddMethod(i, 'RegisterStatusNotifierItem', 's', '', '')\n"
        "m.AddMethod(i, 'RegisterStatusNotifierHost', 's', '', '')\n";
    std::ofstream(m_dir + "/watcher.py") << setUp;
    ASSERT_TRUE(WaitFor([&] {
        int rc = -1;
        Shell("/usr/bin/python3 " + m_dir + "/watcher.py", &rc);
        return rc == 0;
    })) << "the mock watcher did not come up";

    auto panel = StartPanel({"-hide"});
    std::string service;
    ASSERT_TRUE(WaitFor([&] {
        std::ifstream in(mockLog);
        std::stringstream text;
        text << in.rdbuf();
        std::smatch match;
        const std::string calls = text.str();
        if (!std::regex_search(calls, match,
                               std::regex("RegisterStatusNotifierItem \"?([^\" \n]+)\"?")))
            return false;
        service = match[1];
        return true;
    })) << "the panel did not register its item with the watcher";

    // The item is titled with the product's name, and its menu is exported over DBusMenu
    // for hosts that draw it themselves.
    const std::string item = "dbus-send --session --print-reply --dest=" + service +
                             " /StatusNotifierItem org.freedesktop.DBus.Properties.Get"
                             " string:org.kde.StatusNotifierItem string:";
    EXPECT_NE(Shell(item + "Title").find(std::string("\"") + kTitle + "\""), std::string::npos);
    std::smatch match;
    const std::string menuReply = Shell(item + "Menu");
    ASSERT_TRUE(std::regex_search(menuReply, match, std::regex("object path \"([^\"]+)\"")))
        << menuReply;
    const std::string menuPath = match[1];
    EXPECT_NE(menuPath, "/NO_DBUSMENU");
    const std::string layout =
        Shell("dbus-send --session --print-reply --dest=" + service + " " + menuPath +
              " com.canonical.dbusmenu.GetLayout int32:0 int32:-1 array:string:label");
    std::vector<std::string> labels;
    const std::regex label("string \"label\"\\s+variant\\s+string \"([^\"]*)\"");
    for (auto it = std::sregex_iterator(layout.begin(), layout.end(), label);
         it != std::sregex_iterator(); ++it)
        labels.push_back((*it)[1]);
    EXPECT_EQ(labels, (std::vector<std::string>{"_Open", "_Quit"})) << layout;

    // What a tray host does on a left click.
    Shell("dbus-send --session --type=method_call --dest=" + service +
          " /StatusNotifierItem org.kde.StatusNotifierItem.Activate int32:10 int32:10");
    EXPECT_TRUE(WaitFor([&] { return FrameViewable(); }));

    EXPECT_EQ(RunPanel({"-exit"}), 0);
    EXPECT_EQ(panel->Wait(20s), 0);
    watcher.reset();
    bus.reset();
}

}  // namespace
}  // namespace e2e
