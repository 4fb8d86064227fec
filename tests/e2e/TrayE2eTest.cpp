// The tray icon with real tray hosts: an XEmbed tray (trayer) and a StatusNotifierWatcher
// on a private session bus (python3-dbusmock).
#include <algorithm>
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

    // A private session bus for the panel and the mock watcher; false where the tools
    // are missing (the test is then skipped).
    bool StartSessionBus() {
        for (const char* program : {"dbus-daemon", "dbus-send", "/usr/bin/python3"})
            if (SkipWithout(program)) return false;
        if (Lacks("python3-dbusmock", "/usr/bin/python3 -c 'import dbusmock'")) return false;
        m_bus = std::make_unique<Process>(
            std::vector<std::string>{"dbus-daemon", "--session", "--nofork", "--print-address=1"},
            LogPath("dbus"));
        std::string address;
        EXPECT_TRUE(WaitFor([&] {
            std::ifstream in(LogPath("dbus"));
            std::getline(in, address);
            return address.rfind("unix:", 0) == 0;
        })) << "the session bus did not come up";
        setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
        return true;
    }
    // A mock StatusNotifierWatcher that says a tray host is there and logs the calls it
    // gets to `log`; null when it did not come up. Its methods exist before it answers
    // anything, as a real watcher's do: a panel that sees it appear offers its item at once.
    std::unique_ptr<Process> StartWatcher(const std::string& log) {
        const std::string tmpl = m_dir + "/watcher_template.py";
        std::ofstream(tmpl)
            << "import dbus\n"
               "BUS_NAME = 'org.kde.StatusNotifierWatcher'\n"
               "MAIN_OBJ = '/StatusNotifierWatcher'\n"
               "MAIN_IFACE = 'org.kde.StatusNotifierWatcher'\n"
               "SYSTEM_BUS = False\n"
               "def load(mock, parameters):\n"
               "    mock.AddProperties(MAIN_IFACE, {\n"
               "        'IsStatusNotifierHostRegistered': True,\n"
               "        'ProtocolVersion': dbus.Int32(0),\n"
               "        'RegisteredStatusNotifierItems': dbus.Array([], signature='s')})\n"
               "    mock.AddMethods(MAIN_IFACE, [\n"
               "        ('RegisterStatusNotifierItem', 's', '', ''),\n"
               "        ('RegisterStatusNotifierHost', 's', '', '')])\n";
        auto watcher =
            std::make_unique<Process>(std::vector<std::string>{"/usr/bin/python3", "-m", "dbusmock",
                                                               "--session", "-l", log, "-t", tmpl},
                                      log + ".out");
        const bool up = WaitFor([&] {
            int rc = -1;
            Shell(
                "dbus-send --session --print-reply --dest=org.kde.StatusNotifierWatcher "
                "/StatusNotifierWatcher org.freedesktop.DBus.Properties.Get "
                "string:org.kde.StatusNotifierWatcher string:IsStatusNotifierHostRegistered",
                &rc);
            return rc == 0;
        });
        return up ? std::move(watcher) : nullptr;
    }
    // The bus name that an item was registered under with the watcher logging to `log`.
    static std::optional<std::string> RegisteredItem(const std::string& log) {
        std::optional<std::string> service;
        WaitFor([&] {
            std::ifstream in(log);
            std::stringstream text;
            text << in.rdbuf();
            const std::string calls = text.str();
            std::smatch match;
            if (!std::regex_search(calls, match,
                                   std::regex("RegisterStatusNotifierItem \"?([^\" \n]+)\"?")))
                return false;
            service = match[1];
            return true;
        });
        return service;
    }
    static std::string ItemProperty(const std::string& service, const std::string& name) {
        return Shell("dbus-send --session --print-reply --dest=" + service +
                     " /StatusNotifierItem org.freedesktop.DBus.Properties.Get"
                     " string:org.kde.StatusNotifierItem string:" +
                     name);
    }
    static bool HasString(const std::string& reply, const std::string& text) {
        return reply.find("string \"" + text + "\"") != std::string::npos;
    }
    // Where the item's menu is on the bus.
    static std::string MenuPath(const std::string& service) {
        std::smatch match;
        const std::string reply = ItemProperty(service, "Menu");
        return std::regex_search(reply, match, std::regex("object path \"([^\"]+)\""))
                   ? std::string(match[1])
                   : std::string();
    }
    // The item's menu over DBusMenu: each entry's id and label, in order.
    static std::vector<std::pair<int, std::string>> MenuEntries(const std::string& service) {
        const std::string layout =
            Shell("dbus-send --session --print-reply --dest=" + service + " " + MenuPath(service) +
                  " com.canonical.dbusmenu.GetLayout int32:0 int32:-1 array:string:label");
        std::vector<std::pair<int, std::string>> entries;
        const std::regex entry(
            "int32 (\\d+)\\s+array \\[\\s+dict entry\\(\\s+string \"label\"\\s+variant\\s+"
            "string \"([^\"]*)\"");
        for (auto it = std::sregex_iterator(layout.begin(), layout.end(), entry);
             it != std::sregex_iterator(); ++it)
            entries.emplace_back(std::stoi((*it)[1]), (*it)[2]);
        return entries;
    }

    std::unique_ptr<Process> m_bus;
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

// Where the desktop's tray takes items from the session bus, the panel offers its own:
// a short id, the Hardware category, the product's name as title, its menu over
// DBusMenu, and a host's activation opens the frame.
TEST_F(TrayE2e, StatusNotifierItemRegistersWithTheWatcherAndOpensOnActivate) {
    if (!StartSessionBus()) GTEST_SKIP() << "dbus or python3-dbusmock is not installed";
    const auto watcher = StartWatcher(m_dir + "/watcher-calls.log");
    ASSERT_TRUE(watcher) << "the mock watcher did not come up";

    auto panel = StartPanel({"-hide"});
    const auto service = RegisteredItem(m_dir + "/watcher-calls.log");
    ASSERT_TRUE(service) << "the panel did not register its item with the watcher";

    EXPECT_TRUE(HasString(ItemProperty(*service, "Id"), "zel-usb-cpl"));
    EXPECT_TRUE(HasString(ItemProperty(*service, "Category"), "Hardware"));
    EXPECT_TRUE(HasString(ItemProperty(*service, "Title"), kTitle));
    EXPECT_TRUE(HasString(ItemProperty(*service, "Status"), "Active"));
    EXPECT_NE(ItemProperty(*service, "ItemIsMenu").find("boolean false"), std::string::npos);
    EXPECT_TRUE(HasString(ItemProperty(*service, "ToolTip"), kTitle));
    const std::string pixmaps = ItemProperty(*service, "IconPixmap");
    for (const char* size : {"int32 16", "int32 22", "int32 32", "int32 128"})
        EXPECT_NE(pixmaps.find(size), std::string::npos) << "no picture of " << size;
    // One item: Qt's own icon would have registered a second, under the long name.
    EXPECT_EQ(Shell("dbus-send --session --print-reply --dest=org.freedesktop.DBus "
                    "/org/freedesktop/DBus org.freedesktop.DBus.ListNames | "
                    "grep -c org.kde.StatusNotifierItem-"),
              "1");

    const auto entries = MenuEntries(*service);
    std::vector<std::string> labels;
    for (const auto& entry : entries) labels.push_back(entry.second);
    EXPECT_EQ(labels, (std::vector<std::string>{"_Open", "_Quit"}));

    // What a tray host does on a left click.
    EXPECT_FALSE(FrameViewable()) << "started hidden: a host shows the icon";
    Shell("dbus-send --session --type=method_call --dest=" + *service +
          " /StatusNotifierItem org.kde.StatusNotifierItem.Activate int32:10 int32:10");
    EXPECT_TRUE(WaitFor([&] { return FrameViewable(); }));

    EXPECT_EQ(RunPanel({"-exit"}), 0);
    EXPECT_EQ(panel->Wait(20s), 0);
}

// A tray host that restarts brings a new watcher, which gets the item again; the menu's
// Quit, clicked in the host, ends the panel.
TEST_F(TrayE2e, StatusNotifierItemComesBackWithItsWatcherAndItsMenuQuits) {
    if (!StartSessionBus()) GTEST_SKIP() << "dbus or python3-dbusmock is not installed";
    auto watcher = StartWatcher(m_dir + "/first-watcher.log");
    ASSERT_TRUE(watcher) << "the mock watcher did not come up";
    auto panel = StartPanel({"-hide"});
    const auto service = RegisteredItem(m_dir + "/first-watcher.log");
    ASSERT_TRUE(service) << "the panel did not register its item with the watcher";

    watcher.reset();
    watcher = StartWatcher(m_dir + "/second-watcher.log");
    ASSERT_TRUE(watcher) << "the second mock watcher did not come up";
    const auto again = RegisteredItem(m_dir + "/second-watcher.log");
    ASSERT_TRUE(again) << "the item was not registered with the new watcher";
    EXPECT_EQ(*again, *service);
    EXPECT_TRUE(panel->Running());

    const auto entries = MenuEntries(*again);
    const auto quit = std::find_if(entries.begin(), entries.end(),
                                   [](const auto& entry) { return entry.second == "_Quit"; });
    ASSERT_NE(quit, entries.end());
    int rc = -1;
    Shell("dbus-send --session --print-reply --dest=" + *again + " " + MenuPath(*again) +
              " com.canonical.dbusmenu.Event int32:" + std::to_string(quit->first) +
              " string:clicked variant:int32:0 uint32:0",
          &rc);
    EXPECT_EQ(rc, 0) << "the click was refused";
    EXPECT_EQ(panel->Wait(20s), 0);
}

// On a desktop with both kinds of tray the icon shows once, as the bus's item; while no
// watcher is on the bus (its host restarting) the XEmbed tray shows it instead.
TEST_F(TrayE2e, TheXEmbedIconStandsInWhileNoWatcherIsOnTheBus) {
    if (SkipWithout("trayer"))
        GTEST_SKIP() << "trayer is not installed (scripts/setup installs it)";
    if (!StartSessionBus()) GTEST_SKIP() << "dbus or python3-dbusmock is not installed";
    StartTrayHost();
    auto watcher = StartWatcher(m_dir + "/first-watcher.log");
    ASSERT_TRUE(watcher) << "the mock watcher did not come up";
    auto panel = StartPanel({"-hide"});
    ASSERT_TRUE(RegisteredItem(m_dir + "/first-watcher.log"));
    EXPECT_FALSE(EmbeddedIcon(panel->Pid())) << "the icon shows twice";

    watcher.reset();
    std::optional<unsigned long> icon;
    ASSERT_TRUE(WaitFor([&] { return (icon = EmbeddedIcon(panel->Pid())).has_value(); }))
        << "without a watcher the icon did not go to the XEmbed tray";
    Click(*icon, 1);
    ASSERT_TRUE(WaitFor([&] { return FrameViewable(); }));

    watcher = StartWatcher(m_dir + "/second-watcher.log");
    ASSERT_TRUE(watcher) << "the second mock watcher did not come up";
    ASSERT_TRUE(RegisteredItem(m_dir + "/second-watcher.log"));
    EXPECT_TRUE(WaitFor([&] { return !EmbeddedIcon(panel->Pid()); }))
        << "the XEmbed icon stayed beside the item";
    EXPECT_EQ(RunPanel({"-exit"}), 0);
    EXPECT_EQ(panel->Wait(20s), 0);
}

}  // namespace
}  // namespace e2e
