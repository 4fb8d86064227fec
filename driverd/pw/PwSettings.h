// The server's "settings" metadata as the daemon uses it: clock.force-rate,
// clock.force-quantum and clock.max-quantum (and clock.rate, read only). A write is
// answered once the server has handled it (a round trip) and the value reads back;
// changes the daemon did not make are reported as outside changes. Values are the
// metadata's text ("96000"); a key never set or set to nothing reads as absent.
//
//   driverd::PwSettings settings(session, [](const std::string& key) { Notify(3); });
//   settings.Write("clock.force-rate", "96000", [](int error) { Answer(error); });
//   settings.Read("clock.force-rate");   // "96000" after the server took it
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "driverd/pw/PwSession.h"

struct pw_metadata;

namespace driverd {

class PwSettings : public PwSession::Part {
public:
    using OutsideChange = std::function<void(const std::string& key)>;
    PwSettings(PwSession& session, OutsideChange outside);
    ~PwSettings() override;

    bool Available() const;  // the metadata is bound
    // Called each time the metadata has been bound and its values read: at the first
    // connection and after every reconnection.
    void OnReady(std::function<void()> ready);
    std::optional<std::string> Read(const std::string& key) const;
    // `done(0)` once written and read back; -ENOTCONN without the metadata, -EIO when
    // the value did not read back, another -errno from the server.
    void Write(const std::string& key, const std::string& value,
               std::function<void(int error)> done);

    void GlobalAdded(std::uint32_t id, const char* type, std::uint32_t version,
                     const spa_dict* props) override;
    void GlobalRemoved(std::uint32_t id) override;
    void Lost() override;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

}  // namespace driverd
