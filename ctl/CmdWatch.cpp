// watch: one line for each driver notification and each device arrival or removal, as
// it happens, until the stop descriptor is readable. No thread: one poll over the
// notification event, the device-interface watcher, the connection and the stop
// descriptor.
#include <poll.h>

#include <cerrno>

#include "CtlArgs.h"
#include "CtlCommands.h"
#include "CtlError.h"
#include "CtlTable.h"
#include "platform/DeviceInterfaceWatcher.h"
#include "platform/Event.h"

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
        if (status != 0) throw CtlError(kExitNoDriver, "no driver: " + StatusText(status));
        if (!Register()) throw CtlError(kExitRefused, "the driver refused the notification event");
        if (!m_watcher.Register(ZIVU_INTERFACE_CLASS))
            m_context.Note("device arrivals and removals cannot be watched");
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

    // Reads notifications until the driver has none left or the batch is full; true
    // when it stopped at the batch limit.
    bool Drain() {
        for (int i = 0; i < kDrainBatch; ++i) {
            _DRIVER_NOTIFICATION record{};
            if (m_connection.GetNotification(record) != 0) return false;
            const int code = record.EventCode;
            Line({{"event", "notification"}, {"code", code}},
                 "notification " + std::to_string(code));
        }
        return true;
    }

    void DeviceEvents() {
        for (const platform::DeviceInterfaceEvent& event : m_watcher.ReadEvents()) {
            const bool arrival = event.type == platform::kDeviceArrival;
            Line({{"event", arrival ? "arrival" : "removal"}, {"name", event.name}},
                 std::string(arrival ? "arrival " : "removal ") + event.name);
        }
        // The driver may have gone or come back (it ends by removing its entries and
        // makes them again when it starts): read what the old connection still holds,
        // then connect again when it no longer answers.
        _DRIVER_VERSION_INFO version{};
        if (m_connection.IsOpen()) {
            Drain();
            if (m_connection.GetDriverVersion(version) == 0) return;
        }
        Reconnect();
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
        if (m_available != was) {
            Line({{"event", "driver"}, {"available", m_available}},
                 m_available ? "driver available" : "driver unavailable");
        }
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
    CZivuUsbDriver m_connection;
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
