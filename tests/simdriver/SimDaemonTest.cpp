// The zel-usb-simdriver program as users and scripts run it: subcommands, the state
// file across restarts and crashes, permissions, one daemon per run directory.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <thread>

#include "simdriver/RawClient.h"
#include "support/SimDriverProcess.h"
#include "support/WaitUntil.h"
#include "wire/ZivuUsbRecords.h"

namespace {

namespace fs = std::filesystem;
using zeltest::SimDriverProcess;

// Path of the device entry the daemon creates for `serial` in its device directory; the fixed
// parts of the name are matched literally as written here.
std::string Entry(const SimDriverProcess& sim, const std::string& serial) {
    return sim.DeviceDir() + "/usb#vid_0000&pid_0000#" + serial +
           "#{9c16e615-a7ac-458f-819f-718a8a11ef08}";
}

unsigned Mode(const std::string& path) {
    struct stat st {};
    // lstat checks a symlink's own mode rather than its target's; a failed call adds a test
    // failure and leaves the zeroed mode 0.
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    // Keeps the permission bits plus setuid, setgid and sticky, so a stray special bit fails the
    // exact comparisons below.
    return st.st_mode & 07777;
}

std::string ReadFile(const std::string& path) {
    std::ifstream file(path);
    std::stringstream text;
    // A missing or unreadable file gives an empty string.
    text << file.rdbuf();
    return text.str();
}

TEST(SimDaemon, SubcommandsChangeWhatClientsSee) {
    SimDriverProcess sim;
    nlohmann::json plugged = sim.RunJson({"plug", "--serial", "AB12", "--name", "Desk", "--inputs",
                                          "2", "--outputs", "4", "--sources", "2"});
    EXPECT_EQ(plugged["serial"], "AB12");
    // A plug without options gets the next default serial, here SIM000002 because it is the second
    // device.
    EXPECT_EQ(sim.RunJson({"plug"})["serial"], "SIM000002");
    EXPECT_TRUE(fs::exists(Entry(sim, "AB12")));

    nlohmann::json dump = sim.RunJson({"dump"});
    ASSERT_EQ(dump["devices"].size(), 2u);
    // Devices are dumped in plug order, so index 0 is Desk.
    const nlohmann::json& desk = dump["devices"][0];
    EXPECT_EQ(desk["name"], "Desk");
    EXPECT_EQ(desk["ranking"], 0);
    // Comparing the whole object also checks that no other keys are present; the id is copied from
    // the dump because its value is the daemon's to choose.
    EXPECT_EQ(desk["inputs"][1], (nlohmann::json{{"hardware_name", "Line In 2"},
                                                 {"name", "In 2"},
                                                 {"id", desk["inputs"][1]["id"]}}));
    EXPECT_EQ(desk["outputs"].size(), 4u);
    EXPECT_EQ(desk["sources"][1]["name"], "S/PDIF");
    EXPECT_EQ(desk["current_source"], 0);
    // The second device was plugged without a name and gets USB Audio 2.
    EXPECT_EQ(dump["devices"][1]["name"], "USB Audio 2");
    for (const char* key :
         {"rate", "rates", "mode", "clock_master", "streaming", "stream_buffer", "asio_buffer",
          "wdm_buffer", "include_device_name", "dropouts", "version"})
        EXPECT_TRUE(dump.contains(key)) << key;
    EXPECT_EQ(dump["asio_buffer"]["reserved1"], "a1a2a3a4");

    sim.RunOk({"stream", "on"});
    sim.RunOk({"dropouts", "17"});
    sim.RunOk({"version", "1", "9", "--driver", "5.6.7"});
    dump = sim.RunJson({"dump"});
    EXPECT_EQ(dump["streaming"], true);
    EXPECT_EQ(dump["dropouts"], 17);
    EXPECT_EQ(dump["version"]["interface_major"], 1);
    EXPECT_EQ(dump["version"]["driver_build"], 7);

    RawClient client(sim.SocketPath());
    _DRIVER_VERSION_INFO version{};
    ASSERT_EQ(client.Get(IOCTL_GET_DRIVER_VERSION, version), 0u);
    EXPECT_EQ(version.InterfaceMajor, 1);
    // With streaming on, the sample-rate SET is refused; its 8-byte payload is two uint32 values,
    // 0 and the rate 44100.
    EXPECT_EQ(
        client.Request(IOCTL_SET_SAMPLE_RATE, std::vector<std::uint32_t>{0, 44100}.data(), 8, 0)
            .status,
        ZIVU_STATUS_STREAMING);
    // With --count 2 the injected status applies twice: the first two GETs below get it, and the
    // third answers normally with the 17 dropouts set above.
    sim.RunOk({"fail", "0x80892AC8", "0xE0000047", "--count", "2"});
    _STREAM_STATISTICS statistics{};
    EXPECT_EQ(client.Get(IOCTL_GET_STREAM_STATISTICS, statistics), ZIVU_STATUS_STREAMING);
    EXPECT_EQ(client.Get(IOCTL_GET_STREAM_STATISTICS, statistics), ZIVU_STATUS_STREAMING);
    EXPECT_EQ(client.Get(IOCTL_GET_STREAM_STATISTICS, statistics), 0u);
    EXPECT_EQ(statistics.DropOutCount, 17u);
    // The injected answer replaces the real payload of the next device-list GET, which then
    // reports 65 devices while two are plugged.
    sim.RunOk({"answer", "0x80892860", "41000000"});
    _DEVICE_LIST list{};
    ASSERT_EQ(client.Get(IOCTL_GET_DEVICE_LIST, list), 0u);
    EXPECT_EQ(list.DeviceCount, 65u);

    // log --clear returns the log and empties it; the six socket requests above give at least six
    // entries, and entry 1 is the refused sample-rate SET on the same connection as entry 0.
    nlohmann::json log = sim.RunJson({"log", "--clear"});
    ASSERT_GE(log.size(), 6u);
    EXPECT_EQ(log[1], (nlohmann::json{{"connection", log[0]["connection"]},
                                      {"code", IOCTL_SET_SAMPLE_RATE},
                                      {"status", ZIVU_STATUS_STREAMING}}));
    EXPECT_TRUE(sim.RunJson({"log"}).empty());

    sim.RunOk({"unplug", "AB12"});
    // Unplugging removes the device entry along with the device.
    EXPECT_FALSE(fs::exists(Entry(sim, "AB12")));
    EXPECT_EQ(sim.RunJson({"dump"})["devices"].size(), 1u);
}

TEST(SimDaemon, BadArgumentsAndRefusalsGiveClearErrors) {
    SimDriverProcess sim;
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        const char* message;
    };
    const Case cases[] = {
        {{"unplug", "NOPE"}, 1, "no device with serial NOPE"},
        {{"plug", "--serial", "a/b"}, 1, "serial"},
        {{"plug", "--inputs", "many"}, 2, "--inputs"},
        {{"fail", "0x80892804"}, 2, "usage"},
        {{"answer", "0x80892804", "xyz"}, 1, "hex"},
        {{"teleport"}, 2, "unknown command"},
        {{}, 2, "usage"},
    };
    for (const Case& c : cases) {
        // In these cases refused requests exit 1 and bad usage exits 2, and stderr must contain
        // the expected fragment.
        SimDriverProcess::Result result = sim.Run(c.args);
        std::string shown = c.args.empty() ? "(none)" : c.args[0];
        EXPECT_EQ(result.exitCode, c.exitCode) << shown << ": " << result.err;
        EXPECT_NE(result.err.find(c.message), std::string::npos) << shown << ": " << result.err;
    }
    // After quit no daemon is left, so the next command exits 1.
    EXPECT_EQ(sim.Quit(), 0);
    SimDriverProcess::Result none = sim.Run({"dump"});
    EXPECT_EQ(none.exitCode, 1);
    EXPECT_NE(none.err.find("no zel-usb-simdriver is running"), std::string::npos) << none.err;
}

TEST(SimDaemon, StateSurvivesACrashAndARestart) {
    SimDriverProcess sim;
    std::string serial = sim.RunJson({"plug", "--name", "Before"})["serial"];
    RawClient client(sim.SocketPath());
    _DEVICE_LIST list{};
    ASSERT_EQ(client.Get(IOCTL_GET_DEVICE_LIST, list), 0u);
    _ZEL_USB_DEVICE_PROPERTIES device{};
    // The first listed id goes as a 4-byte input selecting the device.
    ASSERT_EQ(client.Get(IOCTL_GET_DEVICE_PROPERTIES, device, &list.DeviceIds[0], 4), 0u);
    std::strcpy(device.DeviceName, "After");
    ASSERT_EQ(client.Request(IOCTL_SET_DEVICE_PROPERTIES, &device, sizeof device, 0).status, 0u);
    _AUDIO_BUFFER_INFO asio{};
    ASSERT_EQ(client.Get(IOCTL_GET_ASIO_BUFFER, asio), 0u);
    asio.CurrentUs = 7000;
    ASSERT_EQ(client.Request(IOCTL_SET_ASIO_BUFFER, &asio, sizeof asio, 0).status, 0u);

    sim.Kill();  // no clean-up: sockets, lock and entries stay behind
    EXPECT_TRUE(fs::exists(sim.SocketPath()));
    EXPECT_TRUE(fs::exists(Entry(sim, serial)));
    sim.Start();  // takes the stale socket over
    nlohmann::json dump = sim.RunJson({"dump"});
    EXPECT_EQ(dump["devices"][0]["name"], "After");
    EXPECT_EQ(dump["devices"][0]["id"], list.DeviceIds[0]) << "ids survive a restart";
    EXPECT_EQ(dump["asio_buffer"]["current_us"], 7000);
    RawClient again(sim.SocketPath());
    EXPECT_EQ(again.Get(IOCTL_GET_ASIO_BUFFER, asio), 0u);

    // A clean terminate removes the device socket, the control socket and the entries but keeps
    // the state file, so the next Start recreates the entry.
    EXPECT_EQ(sim.Terminate(), 0);
    EXPECT_FALSE(fs::exists(sim.SocketPath()));
    EXPECT_FALSE(fs::exists(sim.ControlPath()));
    EXPECT_FALSE(fs::exists(Entry(sim, serial)));
    sim.Start();
    EXPECT_TRUE(fs::exists(Entry(sim, serial))) << "persisted devices get their entries at start";
    EXPECT_EQ(sim.RunJson({"dump"})["devices"][0]["name"], "After");
}

TEST(SimDaemon, EverythingItCreatesIsPrivate) {
    SimDriverProcess sim;
    sim.RunOk({"plug", "--serial", "P1"});
    // Sockets are compared on their permission bits only; files and directories on all twelve mode
    // bits.
    EXPECT_EQ(Mode(sim.SocketPath()) & 0777, 0600u);
    EXPECT_EQ(Mode(sim.ControlPath()) & 0777, 0600u);
    EXPECT_EQ(Mode(sim.DeviceDir()), 0700u);
    EXPECT_EQ(Mode(Entry(sim, "P1")), 0600u);
    EXPECT_EQ(Mode(sim.StatePath()), 0600u);
    EXPECT_EQ(Mode(fs::path(sim.StatePath()).parent_path()), 0700u);
    EXPECT_EQ(Mode(sim.RunDir() + "/zel-usb-simdriver.lock"), 0600u);
}

TEST(SimDaemon, ASecondServeIsRefusedAndLeavesTheFirstAlone) {
    SimDriverProcess sim;
    sim.RunOk({"plug", "--serial", "ONE"});
    // A second serve with the same state file must fail and leave the first daemon's socket,
    // entries and devices as they were.
    SimDriverProcess::Result second = sim.Run({"serve", "--state", sim.StatePath()});
    EXPECT_EQ(second.exitCode, 1);
    EXPECT_NE(second.err.find("already serving"), std::string::npos) << second.err;
    EXPECT_TRUE(fs::exists(sim.SocketPath()));
    EXPECT_TRUE(fs::exists(Entry(sim, "ONE")));
    EXPECT_EQ(sim.RunJson({"dump"})["devices"].size(), 1u);
}

// A file the daemon did not write stops the start with a message naming what is wrong;
// nothing is served, and the file stays as the user left it.
TEST(SimDaemon, ABadStateFileStopsTheStartAndIsKept) {
    SimDriverProcess sim;
    sim.RunOk({"plug", "--serial", "GOOD"});
    ASSERT_EQ(sim.Quit(), 0);
    // The file written by a clean quit is the base; each case below changes one thing in it.
    const nlohmann::json saved = nlohmann::json::parse(ReadFile(sim.StatePath()));
    auto with = [&](const std::function<void(nlohmann::json&)>& change) {
        nlohmann::json changed = saved;
        change(changed);
        return changed.dump();
    };
    // Each case pairs a file text with the fragment the error must contain: a truncated document,
    // a 500-character serial and a serial with path components.
    const struct {
        const char* what;
        std::string text;
        const char* message;
    } cases[] = {
        {"cut short", "{\"format\": 1, \"devices\": [", "not valid JSON"},
        {"serial beyond its record field",
         with([](nlohmann::json& j) { j["devices"][0]["serial"] = std::string(500, 'S'); }),
         "devices[0].serial"},
        {"serial naming another directory",
         with([](nlohmann::json& j) { j["devices"][0]["serial"] = "../../escape"; }),
         "devices[0].serial"},
    };
    for (const auto& c : cases) {
        // The text is written as is and read back after the failed start, so any rewrite by the
        // daemon fails the test.
        std::ofstream(sim.StatePath(), std::ios::trunc) << c.text;
        SimDriverProcess::Result result = sim.Run({"serve", "--state", sim.StatePath()});
        EXPECT_EQ(result.exitCode, 1) << c.what;
        EXPECT_NE(result.err.find(sim.StatePath()), std::string::npos) << c.what << result.err;
        EXPECT_NE(result.err.find(c.message), std::string::npos) << c.what << result.err;
        EXPECT_EQ(ReadFile(sim.StatePath()), c.text) << c.what;
        EXPECT_FALSE(fs::exists(sim.SocketPath())) << c.what;
        // No entry is announced from a file that failed to load.
        EXPECT_TRUE(fs::is_empty(sim.DeviceDir())) << c.what;
    }
}

// The daemon keeps running when it cannot save, but whoever made the change hears of it.
TEST(SimDaemon, AStateFileThatCannotBeSavedIsReported) {
    SimDriverProcess sim;
    sim.RunOk({"plug", "--serial", "FIRST"});
    // A directory where the file goes: rename fails, also for root.
    fs::remove(sim.StatePath());
    // A non-empty directory at the state path cannot be replaced by rename; remove_all at the end
    // makes the path usable again.
    fs::create_directories(sim.StatePath() + "/in-the-way");

    SimDriverProcess::Result plugged = sim.Run({"plug", "--serial", "SECOND"});
    // The plug still happens in the running daemon, since SECOND can be unplugged later, but the
    // command exits 1 and names the path.
    EXPECT_EQ(plugged.exitCode, 1);
    EXPECT_NE(plugged.err.find(sim.StatePath()), std::string::npos) << plugged.err;
    SimDriverProcess::Result dump = sim.Run({"dump"});
    EXPECT_EQ(dump.exitCode, 0) << "a command that changes nothing saves nothing: " << dump.err;

    // A device request that changes the state answers as the driver does; stderr says it.
    RawClient client(sim.SocketPath());
    std::uint32_t flag = 1;
    // The request still succeeds with status 0; only the daemon's stderr reports the failed save.
    EXPECT_EQ(client.Request(IOCTL_SET_INCLUDE_DEVICE_NAME, &flag, 4, 0).status, 0u);
    EXPECT_NE(sim.DaemonLog().find("cannot save the state file " + sim.StatePath()),
              std::string::npos)
        << sim.DaemonLog();

    fs::remove_all(sim.StatePath());
    sim.RunOk({"unplug", "SECOND"});  // saved again once the path is usable
    // FIRST is in the file again because each save writes the whole state, not just the last
    // change.
    EXPECT_NE(ReadFile(sim.StatePath()).find("FIRST"), std::string::npos);
}

// Waits (bounded) for the next inotify event whose name starts with `prefix`; false when
// none came.
bool WaitForEntry(int inotifyFd, const std::string& prefix) {
    // Aligned so records can be read in place; the kernel returns whole records only, so each step
    // of `at` lands on a header.
    alignas(inotify_event) char buffer[4096];
    for (;;) {
        pollfd p{inotifyFd, POLLIN, 0};
        // Each wait is bounded at 20 seconds; a batch without a match loops back for another read.
        if (::poll(&p, 1, 20000) <= 0) return false;
        ssize_t size = ::read(inotifyFd, buffer, sizeof buffer);
        if (size <= 0) return false;
        for (char* at = buffer; at < buffer + size;) {
            const auto* event = reinterpret_cast<const inotify_event*>(at);
            // rfind at position 0 is a prefix test; events without a name are skipped.
            if (event->len > 0 && std::string(event->name).rfind(prefix, 0) == 0) return true;
            // Records vary in length: a fixed header followed by `len` bytes of padded name.
            at += sizeof(inotify_event) + event->len;
        }
    }
}

// 0 when a client can connect to the device socket, else the errno.
int ConnectError(const std::string& path) {
    int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    // errno is read before close can overwrite it.
    int result =
        ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 ? 0 : errno;
    ::close(fd);
    return result;
}

// A panel reconnects the moment a device entry appears, so the socket must listen by then;
// when the daemon ends, the entries go before the socket does.
TEST(SimDaemon, AnnouncesDevicesOnlyWhileItsSocketListens) {
    SimDriverProcess sim;
    sim.RunOk({"plug", "--serial", "EARLY"});
    ASSERT_EQ(sim.Terminate(), 0);

    // The watch exists before Start, so the first entry created in the device directory cannot be
    // missed.
    int watch = ::inotify_init1(IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, sim.DeviceDir().c_str(), IN_CREATE), 0);
    int connectError = -1;
    std::thread announced([&] {
        // Runs the moment the first entry appears, racing the daemon: a successful connect then
        // shows the socket was already listening.
        if (WaitForEntry(watch, "usb#")) connectError = ConnectError(sim.SocketPath());
    });
    sim.Start();
    announced.join();
    EXPECT_EQ(connectError, 0) << std::strerror(connectError);

    // The same descriptor now also reports deletions in the run directory; the prefix picks out
    // the socket, and when it goes the EARLY entry must already be gone.
    ASSERT_GE(::inotify_add_watch(watch, sim.RunDir().c_str(), IN_DELETE), 0);
    // Starts true, so a missed deletion event fails the test as well.
    bool entryLeftWithTheSocket = true;
    std::thread gone([&] {
        if (WaitForEntry(watch, "{9C16E615"))
            entryLeftWithTheSocket = fs::exists(Entry(sim, "EARLY"));
    });
    EXPECT_EQ(sim.Terminate(), 0);
    gone.join();
    EXPECT_FALSE(entryLeftWithTheSocket);
    ::close(watch);
}

// Out of descriptors, the daemon still serves the connections it has, waits without
// spinning, and takes the waiting connections once descriptors are free again.
TEST(SimDaemon, KeepsServingAtItsDescriptorLimitAndAcceptsAgainLater) {
    SimDriverProcess sim;
    RawClient existing(sim.SocketPath());
    _DRIVER_VERSION_INFO version{};
    ASSERT_EQ(existing.Get(IOCTL_GET_DRIVER_VERSION, version), 0u);

    auto openDescriptors = [&] {
        // Counts the daemon's open descriptors through /proc, including the connection of
        // `existing`.
        auto entries = fs::directory_iterator("/proc/" + std::to_string(sim.Pid()) + "/fd");
        return static_cast<rlim_t>(std::distance(entries, fs::directory_iterator()));
    };
    const rlim_t limit = openDescriptors() + 2;  // room for two more clients
    const rlimit low{limit, limit};
    // Sets both soft and hard limit on the running daemon from outside.
    ASSERT_EQ(::prlimit(sim.Pid(), RLIMIT_NOFILE, &low, nullptr), 0) << std::strerror(errno);

    std::vector<std::unique_ptr<RawClient>> clients;
    // All four connects succeed because the kernel queues them in the listen backlog; only two can
    // be accepted under the limit.
    for (int i = 0; i < 4; ++i) clients.push_back(std::make_unique<RawClient>(sim.SocketPath()));
    EXPECT_EQ(clients[0]->Get(IOCTL_GET_DRIVER_VERSION, version), 0u);
    EXPECT_EQ(clients[1]->Get(IOCTL_GET_DRIVER_VERSION, version), 0u);
    // clients[2] and [3] wait in the listen queue meanwhile; the daemon stays responsive.
    EXPECT_EQ(existing.Get(IOCTL_GET_DRIVER_VERSION, version), 0u);
    EXPECT_EQ(existing.Get(IOCTL_GET_DRIVER_VERSION, version), 0u);

    // Closing two clients frees two descriptors in the daemon, so the queued clients 2 and 3 can
    // be accepted.
    clients[0].reset();
    clients[1].reset();
    EXPECT_EQ(clients[2]->Get(IOCTL_GET_DRIVER_VERSION, version), 0u);
    EXPECT_EQ(clients[3]->Get(IOCTL_GET_DRIVER_VERSION, version), 0u);
    EXPECT_EQ(existing.Get(IOCTL_GET_DRIVER_VERSION, version), 0u);
    // The refused accept is logged and the daemon keeps running.
    EXPECT_NE(sim.DaemonLog().find("cannot accept"), std::string::npos) << sim.DaemonLog();
}

TEST(SimDaemon, UsesTheDefaultStateFileUnderXdgDataHome) {
    SimDriverProcess sim(false);
    std::string dataHome;
    // 14 is the length of the XDG_DATA_HOME= prefix being stripped.
    for (const std::string& entry : sim.Environment())
        if (entry.rfind("XDG_DATA_HOME=", 0) == 0) dataHome = entry.substr(14);
    ASSERT_FALSE(dataHome.empty());
    // Started by hand without --state; quit through the control socket.
    std::vector<std::string> env = sim.Environment();
    // serve blocks until it quits, so it runs on its own thread while the test sends commands.
    std::thread serve([&] { sim.Run({"serve"}, 30000); });
    // The control socket appearing marks the daemon as ready for commands.
    zeltest::WaitUntil([&] { return fs::exists(sim.ControlPath()); });
    sim.RunOk({"plug", "--serial", "DEF"});
    sim.RunOk({"quit"});
    serve.join();
    // Without --state the file goes to XDG_DATA_HOME/zel-usb-simdriver/state.json.
    std::string state = ReadFile(dataHome + "/zel-usb-simdriver/state.json");
    EXPECT_NE(state.find("\"DEF\""), std::string::npos);
    EXPECT_FALSE(fs::exists(sim.ControlPath()));
}

}  // namespace
