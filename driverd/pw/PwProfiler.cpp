// Xrun totals per card from the server's profiler, bound only while someone asks.
#include "driverd/pw/PwProfiler.h"

#include <pipewire/extensions/profiler.h>
#include <pipewire/pipewire.h>
#include <spa/param/profiler.h>
#include <spa/pod/iter.h>
#include <spa/pod/parser.h>

#include <cstring>
#include <map>

namespace driverd {

// Fed by the profiler's per-cycle reports; `drivers` holds live counts, and `gone` keeps what
// removed nodes had, so a card's total never drops when its nodes are re-created.
struct PwProfiler::Impl {
    struct Driver {
        int card = -1;
        std::uint64_t xruns = 0;
        std::uint32_t quantum = 0;
    };
    PwSession& session;
    std::chrono::milliseconds idle;
    std::uint32_t globalId = SPA_ID_INVALID;
    pw_proxy* proxy = nullptr;
    spa_hook listener{};
    // Only nodes the session knows as card nodes get an entry, since Cycle skips any driver for
    // which session.Node returns null.
    std::map<std::uint32_t, Driver> drivers;  // by node id, only a card's nodes
    std::map<int, std::uint64_t> gone;        // totals of nodes that went, by card
    // Made in the constructor and armed by each Xruns call; when it fires, the profiler proxy is
    // released.
    std::unique_ptr<PwSession::Timer> release;

    Impl(PwSession& s, std::chrono::milliseconds i) : session(s), idle(i) {}

    void Profile(const spa_pod* pod) {
        ForEachInStruct(pod, [&](const spa_pod* object) { Cycle(object); });
    }

    // One driver's cycle: its xrun total, the quantum it ran and which node it is.
    void Cycle(const spa_pod* object) {
        // Each profile object may carry info, clock and driver-block structs; missing ones leave
        // their locals at the defaults that follow.
        if (!spa_pod_is_object_type(object, SPA_TYPE_OBJECT_Profiler)) return;
        std::int32_t xruns = 0;
        std::int64_t duration = 0;
        std::int32_t driverId = -1;
        const spa_pod_prop* prop;
        SPA_POD_OBJECT_FOREACH(reinterpret_cast<const spa_pod_object*>(object), prop) {
            if (prop->key == SPA_PROFILER_info) {
                std::int64_t counter = 0;
                float load[3] = {};
                // The xrun count is optional at the end of the info struct; when it is absent,
                // `xruns` stays 0.
                spa_pod_parse_struct(&prop->value, SPA_POD_Long(&counter), SPA_POD_Float(&load[0]),
                                     SPA_POD_Float(&load[1]), SPA_POD_Float(&load[2]),
                                     SPA_POD_OPT_Int(&xruns));
            } else if (prop->key == SPA_PROFILER_clock) {
                std::int32_t flags = 0, id = 0;
                const char* name = nullptr;
                std::int64_t nsec = 0, position = 0;
                spa_fraction rate{};
                // The clock's duration field is what is kept below as the driver's quantum.
                spa_pod_parse_struct(&prop->value, SPA_POD_Int(&flags), SPA_POD_Int(&id),
                                     SPA_POD_String(&name), SPA_POD_Long(&nsec),
                                     SPA_POD_Fraction(&rate), SPA_POD_Long(&position),
                                     SPA_POD_Long(&duration));
            } else if (prop->key == SPA_PROFILER_driverBlock) {
                spa_pod_parse_struct(&prop->value, SPA_POD_Int(&driverId));
            }
        }
        // A report without a driver block cannot be tied to a node and is dropped.
        if (driverId < 0) return;
        const PwNode* node = session.Node(static_cast<std::uint32_t>(driverId));
        if (!node) return;
        Driver& driver = drivers[node->id];
        driver.card = node->card;
        // A negative reported count is stored as 0, and so is a zero or negative duration.
        driver.xruns = xruns > 0 ? static_cast<std::uint64_t>(xruns) : 0;
        driver.quantum = duration > 0 ? static_cast<std::uint32_t>(duration) : 0;
    }

    // Bind is a no-op when a proxy is already held or no profiler global has been seen yet.
    void Bind() {
        if (proxy || globalId == SPA_ID_INVALID) return;
        // The profiler's protocol is a module of its own on the client side too.
        if (!session.LoadModule("libpipewire-module-profiler")) return;
        proxy = static_cast<pw_proxy*>(
            session.Bind(globalId, PW_TYPE_INTERFACE_Profiler, PW_VERSION_PROFILER));
        if (!proxy) return;
        // One static event table is shared by every instance; `this` is passed as the listener
        // data to tell them apart.
        static const pw_profiler_events events = [] {
            pw_profiler_events e{};
            e.version = PW_VERSION_PROFILER_EVENTS;
            e.profile = [](void* data, const spa_pod* pod) {
                static_cast<Impl*>(data)->Profile(pod);
            };
            return e;
        }();
        pw_proxy_add_object_listener(proxy, &listener, &events, this);
    }

    // The listener is removed before the proxy is destroyed, so no report reaches a half-released
    // binding.
    void Release() {
        if (!proxy) return;
        spa_hook_remove(&listener);
        pw_proxy_destroy(proxy);
        proxy = nullptr;
    }

    // A node's count moves to its card's total of vanished nodes.
    void Retire(std::uint32_t nodeId) {
        auto found = drivers.find(nodeId);
        if (found == drivers.end()) return;
        gone[found->second.card] += found->second.xruns;
        drivers.erase(found);
    }
};

PwProfiler::PwProfiler(PwSession& session, std::chrono::milliseconds idle)
    : m_impl(std::make_unique<Impl>(session, idle)) {
    // The timer is created unarmed and captures `this`; it belongs to the Impl, so it is destroyed
    // together with the object it calls into.
    m_impl->release = session.NewTimer([this] { m_impl->Release(); });
    session.Attach(*this);
}

// Detaching first stops session callbacks before the proxy is released.
PwProfiler::~PwProfiler() {
    m_impl->session.Detach(*this);
    m_impl->Release();
}

std::uint64_t PwProfiler::Xruns(int card) {
    Impl& impl = *m_impl;
    impl.Bind();
    // Each call while bound pushes the release back by `idle`, so a caller that asks more often
    // than that keeps the profiler bound; the first call only binds, and live counts arrive with
    // later cycles.
    if (impl.proxy) impl.session.Arm(*impl.release, impl.idle);
    // `at` is reached only after `count` has found the card, so it cannot throw here.
    std::uint64_t total = impl.gone.count(card) ? impl.gone.at(card) : 0;
    for (const auto& [id, driver] : impl.drivers)
        if (driver.card == card) total += driver.xruns;
    return total;
}

bool PwProfiler::Bound() const { return m_impl->proxy != nullptr; }

// Returns the first driver of the card, in node-id order, that has reported a nonzero duration.
std::uint32_t PwProfiler::Quantum(int card) const {
    for (const auto& [id, driver] : m_impl->drivers)
        if (driver.card == card && driver.quantum) return driver.quantum;
    return 0;
}

void PwProfiler::GlobalAdded(std::uint32_t id, const char* type, std::uint32_t /*version*/,
                             const spa_dict* /*props*/) {
    // Only the id is kept; binding waits for the first Xruns call.
    if (std::strcmp(type, PW_TYPE_INTERFACE_Profiler) == 0) m_impl->globalId = id;
}

// Only the profiler global matters here; losing it drops the binding until the server announces a
// new one.
void PwProfiler::GlobalRemoved(std::uint32_t id) {
    if (id != m_impl->globalId) return;
    m_impl->Release();
    m_impl->globalId = SPA_ID_INVALID;
}

void PwProfiler::NodeRemoved(const PwNode& node) { m_impl->Retire(node.id); }

// Retire moves every live count into `gone` first, so the cards' totals survive a reconnect.
void PwProfiler::Lost() {
    // The server's nodes are gone with it; their counts stay in the cards' totals.
    while (!m_impl->drivers.empty()) m_impl->Retire(m_impl->drivers.begin()->first);
    m_impl->Release();
    m_impl->globalId = SPA_ID_INVALID;
}

}  // namespace driverd
