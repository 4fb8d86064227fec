// The "settings" metadata: read, write with read-back, outside changes.
#include "driverd/pw/PwSettings.h"

#include <pipewire/extensions/metadata.h>
#include <pipewire/pipewire.h>

#include <cerrno>
#include <cstring>

namespace driverd {

// Holds the state for the bound "settings" metadata, and the static event tables hand callbacks
// this Impl directly as their data. Each Release increments `generation`. Sync callbacks capture a
// weak_ptr to it along with the value it had when the request was sent. A callback whose binding
// was released therefore sees a different count, and one whose PwSettings was destroyed sees an
// expired pointer; in either case it does not touch m_impl.
struct PwSettings::Impl {
    PwSettings* self = nullptr;
    PwSession& session;
    OutsideChange outside;
    std::function<void()> ready;
    std::uint32_t id = 0;
    pw_metadata* proxy = nullptr;
    spa_hook listener{}, proxyListener{};
    bool settled = false;  // the values present at binding were read
    int lastError = 0;     // from the server since the last write's round trip
    std::map<std::string, std::string> values;
    std::map<std::string, std::string> pending;  // our writes not seen back yet
    std::shared_ptr<int> generation = std::make_shared<int>(0);

    Impl(PwSession& s, OutsideChange o) : session(s), outside(std::move(o)) {}

    // Only entries whose subject is the core are tracked. An empty or null value erases the key,
    // so Read reports it as absent. A change that exactly matches one of our pending writes is
    // consumed silently, with null compared as "". Otherwise, once settled, any "clock." key goes
    // to the outside callback. Example: after Write("clock.force-rate", "96000"), the echo "96000"
    // clears the pending entry unreported, while a later "48000" from another program reports
    // "clock.force-rate".
    void Property(std::uint32_t subject, const char* key, const char* value) {
        if (subject != PW_ID_CORE) return;
        if (!key) {  // everything removed
            values.clear();
            return;
        }
        if (value && *value)
            values[key] = value;
        else
            values.erase(key);
        auto own = pending.find(key);
        if (own != pending.end() && own->second == (value ? value : "")) {
            pending.erase(own);
            return;
        }
        if (settled && std::strncmp(key, "clock.", 6) == 0 && outside) outside(key);
    }

    // Does nothing when unbound. The listeners are removed before the proxy is destroyed. Clearing
    // the values makes Read report every key as absent until the next binding is settled.
    void Release() {
        if (!proxy) return;
        spa_hook_remove(&listener);
        spa_hook_remove(&proxyListener);
        pw_proxy_destroy(reinterpret_cast<pw_proxy*>(proxy));
        proxy = nullptr;
        settled = false;
        values.clear();
        pending.clear();
        ++*generation;
    }
};

// Attaching here lets GlobalAdded see the settings global at every connection, including each
// reconnect.
PwSettings::PwSettings(PwSession& session, OutsideChange outside)
    : m_impl(std::make_unique<Impl>(session, std::move(outside))) {
    m_impl->self = this;
    session.Attach(*this);
}

// Detaching first means no further part calls can reach the Impl while it is released.
PwSettings::~PwSettings() {
    m_impl->session.Detach(*this);
    m_impl->Release();
}

void PwSettings::OnReady(std::function<void()> ready) { m_impl->ready = std::move(ready); }

// Stays false between binding and the first round trip, so the initial values are complete before
// callers trust Read.
bool PwSettings::Available() const { return m_impl->proxy && m_impl->settled; }

std::optional<std::string> PwSettings::Read(const std::string& key) const {
    auto found = m_impl->values.find(key);
    if (found == m_impl->values.end()) return std::nullopt;
    return found->second;
}

// Records the value as pending so its echo is not reported as an outside change, clears lastError,
// and sends the change, where an empty value removes the key. In the Sync answer: a failed sync or
// a changed or expired generation gives -ENOTCONN, a proxy error seen since gives that error, and
// otherwise the result is 0 only if Read matches, with absent read as "". Example: writing "" to a
// set key removes it, and the read-back is absent, "" == "", so done(0).
void PwSettings::Write(const std::string& key, const std::string& value,
                       std::function<void(int error)> done) {
    Impl& impl = *m_impl;
    if (!impl.proxy) {
        done(-ENOTCONN);
        return;
    }
    impl.pending[key] = value;
    impl.lastError = 0;
    pw_metadata_set_property(impl.proxy, PW_ID_CORE, key.c_str(), nullptr,
                             value.empty() ? nullptr : value.c_str());
    std::weak_ptr<int> alive = impl.generation;
    const int generation = *impl.generation;
    const bool sent =
        impl.session.Sync([this, alive, generation, key, value, done = std::move(done)](int error) {
            auto still = alive.lock();
            if (error || !still || *still != generation) {
                done(-ENOTCONN);
                return;
            }
            Impl& synced = *m_impl;
            if (synced.lastError) {
                done(synced.lastError);
                return;
            }
            auto own = synced.pending.find(key);
            if (own != synced.pending.end() && own->second == value) synced.pending.erase(own);
            const std::optional<std::string> now = Read(key);
            done(now.value_or("") == value ? 0 : -EIO);
        });
    if (!sent) done(-ENOTCONN);
}

// Binds only the first Metadata global named "settings". Others, or a second one while bound, are
// ignored. A null from Bind leaves the part unbound until the global is announced again.
void PwSettings::GlobalAdded(std::uint32_t id, const char* type, std::uint32_t /*version*/,
                             const spa_dict* props) {
    Impl& impl = *m_impl;
    if (impl.proxy || std::strcmp(type, PW_TYPE_INTERFACE_Metadata) != 0) return;
    const char* name = props ? spa_dict_lookup(props, PW_KEY_METADATA_NAME) : nullptr;
    if (!name || std::strcmp(name, "settings") != 0) return;
    impl.proxy = static_cast<pw_metadata*>(
        impl.session.Bind(id, PW_TYPE_INTERFACE_Metadata, PW_VERSION_METADATA));
    if (!impl.proxy) return;
    impl.id = id;
    static const pw_metadata_events events = [] {
        pw_metadata_events e{};
        e.version = PW_VERSION_METADATA_EVENTS;
        e.property = [](void* data, std::uint32_t subject, const char* key, const char* /*type*/,
                        const char* value) {
            static_cast<Impl*>(data)->Property(subject, key, value);
            return 0;
        };
        return e;
    }();
    pw_metadata_add_listener(impl.proxy, &impl.listener, &events, &impl);
    static const pw_proxy_events proxyEvents = [] {
        pw_proxy_events e{};
        e.version = PW_VERSION_PROXY_EVENTS;
        // Any server error on this proxy is stored as a negative errno, with -EIO used when res is
        // not negative. The next Write's round-trip answer then reports it.
        e.error = [](void* data, int /*seq*/, int res, const char* /*message*/) {
            static_cast<Impl*>(data)->lastError = res < 0 ? res : -EIO;
        };
        return e;
    }();
    pw_proxy_add_listener(reinterpret_cast<pw_proxy*>(impl.proxy), &impl.proxyListener,
                          &proxyEvents, &impl);
    // The values the metadata holds arrive first; only later ones are changes.
    std::weak_ptr<int> alive = impl.generation;
    const int generation = *impl.generation;
    // `ready` runs only if this same binding is still current when the round trip returns.
    impl.session.Sync([this, alive, generation](int error) {
        auto still = alive.lock();
        if (error || !still || *still != generation) return;
        m_impl->settled = true;
        if (m_impl->ready) m_impl->ready();
    });
}

// Removal of any other global leaves the binding alone.
void PwSettings::GlobalRemoved(std::uint32_t id) {
    if (m_impl->proxy && id == m_impl->id) m_impl->Release();
}

// Values clear and Available goes false; OnReady fires again once a reconnect rebinds and settles.
void PwSettings::Lost() { m_impl->Release(); }

}  // namespace driverd
