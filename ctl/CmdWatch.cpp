// watch: says what changed, as it happens, until the stop descriptor is readable: a device
// that arrived or left (serial and name), each setting that a notification changed (as
// `set` names it, with its new value), the driver going and coming back. No thread: one
// poll over the notification event, the device-interface watcher, the connection and the
// stop descriptor.
#include <poll.h>

#include <cerrno>
#include <map>
#include <optional>

#include "CtlArgs.h"
#include "CtlCommands.h"
#include "CtlError.h"
#include "CtlTable.h"
#include "WatchSettings.h"
#include "platform/DeviceInterfaceWatcher.h"
#include "platform/Event.h"
#include "wire/NotificationCodes.h"

namespace ctl {

namespace {

// Notifications read per turn, so that a driver that never runs out of them cannot keep
// the stop request from being seen.
constexpr int kDrainBatch = 64;
constexpr int kRetryMs = 1000;

class Watch {
public:
    Watch(Context& context, bool asJson) : m_context(context), m_json(asJson) {}

    int Run() {
        const std::uint32_t status = m_connection.Open(ZIVU_DRIVER_NAME);
        if (status != 0) throw CtlError(kExitNoDriver, NoDriverText(status));
        if (!Register()) throw CtlError(kExitRefused, "the driver refused the notification event");
        if (!m_watcher.Register(ZIVU_INTERFACE_CLASS))
            m_context.Note("device arrivals and removals cannot be watched");
        Rebaseline();
        bool more = false;  // a drain stopped at its batch limit
        for (;;) {
            std::vector<pollfd> fds;
            fds.push_back({m_context.options.stopFd, POLLIN, 0});
            fds.push_back(
                {m_connection.IsOpen() ? static_cast<int>(m_event.NativeHandle()) : -1, POLLIN, 0});
            fds.push_back({static_cast<int>(m_watcher.WaitHandle()), POLLIN, 0});
            // No events asked for: only the connection's end is reported. A driver that is
            // killed removes no device entries, so this is how the watch learns of it.
            fds.push_back({static_cast<int>(m_connection.WaitHandle()), 0, 0});
            // While the driver is away, look for it again now and then: it may make its
            // device entries before its control device object answers.
            const int timeoutMs = more ? 0 : m_connection.IsOpen() ? -1 : kRetryMs;
            if (poll(fds.data(), fds.size(), timeoutMs) < 0) {
                if (errno == EINTR) continue;
                throw CtlError(kExitRefused, "cannot wait for events");
            }
            if (fds[0].revents != 0) return kExitOk;
            if (fds[3].revents != 0) DriverGone();
            if (fds[1].revents != 0) platform::WaitForAny({&m_event}, 0);  // consume it
            if (fds[1].revents != 0 || more) more = Drain();
            if (fds[2].revents != 0) DeviceEvents();
            if (!m_connection.IsOpen()) Reconnect();
        }
    }

private:
    // A connection of its own with the event registered, as the notificator makes.
    bool Connect() {
        m_connection.Close();
        return m_connection.Open(ZIVU_DRIVER_NAME) == 0 && Register();
    }

    // Hands the driver the event, cleared of any signal of an earlier connection.
    bool Register() {
        m_event.Reset();
        if (m_connection.RegisterNotificationEvent(m_event) == 0) return true;
        m_connection.Close();
        return false;
    }

    // Reads notifications until the driver has none left or the batch is full, then says
    // what they changed; true when it stopped at the batch limit.
    bool Drain() {
        bool configuration = false;
        bool read = false;
        bool full = true;
        for (int i = 0; i < kDrainBatch; ++i) {
            _DRIVER_NOTIFICATION record{};
            if (m_connection.GetNotification(record) != 0) {
                full = false;
                break;
            }
            read = true;
            const int code = record.EventCode;
            if (code == wire::kEventConfigurationChanged) configuration = true;
            if (!wire::IsChangeNotification(code)) {
                Line({{"event", "notification"}, {"code", code}},
                     "driver notification " + std::to_string(code));
            }
        }
        if (read) ReportChanges(configuration);
        return full;
    }

    // Compares the settings with the last snapshot and prints each one that changed. A
    // configuration change that none of them shows still gets its line; a change of the
    // devices alone is told by the device lines.
    void ReportChanges(bool configuration) {
        std::optional<SettingsSnapshot> now = ReadModel();
        if (!now) return;
        const std::vector<WatchedSetting> changed =
            m_settings ? ChangedSettings(*m_settings, *now) : std::vector<WatchedSetting>{};
        for (const WatchedSetting& setting : changed) {
            json event{{"event", "changed"}};
            event.update(setting.event);
            Line(event, "changed: " + setting.text);
        }
        if (changed.empty() && configuration)
            Line({{"event", "changed"}}, "changed: settings zel-usb-ctl does not show");
        Remember(*now);
        m_settings = std::move(now);
    }

    void DeviceEvents() {
        const std::vector<platform::DeviceInterfaceEvent> events = m_watcher.ReadEvents();
        // The driver may have gone or come back (it ends by removing its entries and
        // makes them again when it starts): read what the old connection still holds,
        // then connect again when it no longer answers.
        _DRIVER_VERSION_INFO version{};
        bool answers = false;
        if (m_connection.IsOpen()) {
            Drain();
            answers = m_connection.GetDriverVersion(version) == 0;
        }
        if (!answers) Reconnect();
        const std::optional<SettingsSnapshot> after = m_available ? ReadModel() : std::nullopt;
        if (after) Remember(*after);
        for (const platform::DeviceInterfaceEvent& event : events) {
            const bool arrival = event.type == platform::kDeviceArrival;
            const std::string serial = SerialOfInterface(event.name);
            // A device that left is named as it was last seen.
            const auto known = m_names.find(serial);
            const std::string name = known == m_names.end() ? std::string() : known->second;
            const std::string who = serial.empty() ? event.name : serial;
            Line({{"event", arrival ? "device-arrived" : "device-left"},
                  {"serial", who},
                  {"name", name}},
                 std::string(arrival ? "device arrived: " : "device left: ") + who +
                     (name.empty() ? "" : " \"" + name + "\""));
        }
        if (after) m_settings = after;
    }

    // Keeps the name of every device seen, for the line of one that left: by then the
    // driver no longer lists it.
    void Remember(const SettingsSnapshot& snapshot) {
        for (const auto& [serial, name] : snapshot.deviceNames) m_names[serial] = name;
    }

    // The connection ended: the driver went away, even if a new one answers already.
    void DriverGone() {
        m_connection.Close();
        if (m_available) {
            m_available = false;
            Line({{"event", "driver"}, {"available", false}}, "driver unavailable");
        }
        Reconnect();
    }

    void Reconnect() {
        const bool was = m_available;
        m_available = Connect();
        if (m_available && !was) Rebaseline();
        if (m_available != was) {
            Line({{"event", "driver"}, {"available", m_available}},
                 m_available ? "driver available" : "driver unavailable");
        }
    }

    // The settings as they are now, without reporting them: at the start and when the
    // driver is back.
    void Rebaseline() {
        m_model.Close();
        m_settings = ReadModel();
        if (m_settings) Remember(*m_settings);
    }

    // The settings over the second connection, opened again when the driver went away.
    std::optional<SettingsSnapshot> ReadModel() {
        if (!m_model.IsOpen() && m_model.Open(ZIVU_DRIVER_NAME) != 0) return std::nullopt;
        std::optional<SettingsSnapshot> snapshot = ReadSnapshot(m_model);
        if (!snapshot) m_model.Close();
        return snapshot;
    }

    void Line(const json& value, const std::string& text) {
        if (m_json) {
            m_context.out << value.dump(-1, ' ', false, json::error_handler_t::replace);
        } else {
            m_context.out << text;
        }
        m_context.out << std::endl;  // each line as it happens, also into a pipe
    }

    Context& m_context;
    bool m_json;
    CZivuUsbDriver m_connection;  // notifications
    CDrv m_model;                 // what they changed
    std::optional<SettingsSnapshot> m_settings;
    std::map<std::string, std::string> m_names;  // serial to the last name seen
    platform::Event m_event;
    platform::DeviceInterfaceWatcher m_watcher;
    bool m_available = true;
};

}  // namespace

int CmdWatch(Context& context, const Words& words) {
    CommandArgs args("watch", words, {"--json"});
    args.ExpectPositional(0, 0);
    return Watch(context, context.json || args.Has("--json")).Run();
}

}  // namespace ctl
