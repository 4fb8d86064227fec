// zel-usb-driverd's connection to PipeWire, driven from the daemon's own epoll loop: no
// thread of its own (libpipewire's context keeps one idle data-loop thread), and no
// wake-ups while nothing happens (its timers are armed only for a pending debounce,
// grace period, reconnect or profiler release). It binds every ALSA node, groups
// them by card number and reports a card once when it appears and once when it goes (a
// debounce swallows the node-by-node steps of a plug). When PipeWire goes away the cards
// stay for a grace period while it reconnects with backoff; a card back in time is not
// reported again, and the owner hears Connected(reconnected = true) to re-apply settings.
//
//   struct Owner : driverd::PwSession::Events { ... CardAppeared(int card) ... };
//   driverd::PwSession session(owner);          // connects at once or retries
//   loop.Watch(session.Fd(), [&] { session.Dispatch(); });  // never blocks
//   session.Nodes(7);                            // the card's nodes, with their props
//   PwSettings, PwProfiler and PwNodeProps attach to a session as Parts.
#pragma once

#include <spa/pod/iter.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct pw_loop;
struct pw_core;
struct pw_registry;
struct pw_node;
struct spa_dict;
struct spa_pod;
struct spa_source;

namespace driverd {

// A node of an ALSA card as PipeWire shows it.
struct PwNode {
    std::uint32_t id = 0;
    int card = -1;           // api.alsa.pcm.card, alsa.card or api.alsa.card
    std::string name;        // node.name
    std::string mediaClass;  // Audio/Sink, Audio/Source ...
    std::string state;       // creating, suspended, idle, running, error
    std::map<std::string, std::string> props;
    pw_node* proxy = nullptr;  // bound by the session; valid while the node is listed
};

// Calls `visit` with each member of a Struct pod (nothing for another pod).
template <typename Visit>
void ForEachInStruct(const spa_pod* pod, Visit visit) {
    if (!pod || !spa_pod_is_struct(pod)) return;
    const void* body = SPA_POD_BODY_CONST(pod);
    const std::uint32_t size = SPA_POD_BODY_SIZE(pod);
    for (auto* item = static_cast<const spa_pod*>(body); spa_pod_is_inside(body, size, item);
         item = static_cast<const spa_pod*>(spa_pod_next(item)))
        visit(item);
}

class PwSession {
public:
    struct Options {
        std::chrono::milliseconds debounce{300};    // node changes settle into card events
        std::chrono::milliseconds grace{5000};      // cards kept while PipeWire is away
        std::chrono::milliseconds retryFirst{100};  // reconnect backoff, doubling ...
        std::chrono::milliseconds retryMost{2000};  // ... up to this
    };
    // Called from Dispatch(), on the caller's thread.
    class Events {
    public:
        virtual ~Events() = default;
        virtual void CardAppeared(int /*card*/) {}
        virtual void CardGone(int /*card*/) {}
        // After the first connection (false) and every later one (true), once the
        // server's objects are all known; cards found are reported just before.
        virtual void Connected(bool /*reconnected*/) {}
        virtual void Disconnected() {}
        // The number of pro-audio (client.api = "jack") nodes in the graph changed.
        virtual void JackClientsChanged(int /*count*/) {}
        // A node of a known card changed state or props (not debounced).
        virtual void NodeChanged(const PwNode& /*node*/) {}
    };
    // Something more that follows the registry: settings, profiler, node params. Its
    // calls come from Dispatch(); GlobalAdded for every global, also after a reconnect.
    class Part {
    public:
        virtual ~Part() = default;
        virtual void GlobalAdded(std::uint32_t /*id*/, const char* /*type*/,
                                 std::uint32_t /*version*/, const spa_dict* /*props*/) {}
        virtual void GlobalRemoved(std::uint32_t /*id*/) {}
        virtual void NodeParam(const PwNode& /*node*/, std::uint32_t /*paramId*/,
                               const spa_pod* /*param*/) {}
        virtual void NodeAdded(const PwNode& /*node*/) {}
        virtual void NodeRemoved(const PwNode& /*node*/) {}
        virtual void Lost() {}  // the connection went; every proxy is gone
    };

    explicit PwSession(Events& events);
    PwSession(Events& events, Options options);
    ~PwSession();
    PwSession(const PwSession&) = delete;
    PwSession& operator=(const PwSession&) = delete;

    int Fd() const;   // readable when Dispatch() has work
    void Dispatch();  // runs what is due, never waits

    bool IsConnected() const;
    std::vector<int> Cards() const;  // reported, in card order
    std::vector<const PwNode*> Nodes(int card) const;
    const PwNode* Node(std::uint32_t id) const;
    int JackClients() const;  // nodes with client.api = "jack" in the graph
    // The server's version and core properties (clock.power-of-two-quantum ...).
    std::string ServerVersion() const;
    std::optional<std::string> CoreProperty(const std::string& key) const;

    void Attach(Part& part);
    void Detach(Part& part);
    // A round trip to the server: `done(0)` once every earlier request was handled,
    // `done(-errno)` when the connection went first. False when not connected.
    bool Sync(std::function<void(int error)> done);
    // Loads a client-side module once (the profiler's protocol ...); false on failure.
    bool LoadModule(const char* name);
    // Binds a global (nullptr when not connected); the caller destroys the proxy.
    void* Bind(std::uint32_t id, const char* type, std::uint32_t version);
    // One-shot timer on the session's loop; re-arming replaces, arming for 0 cancels.
    class Timer {
    public:
        ~Timer();
        std::function<void()> fire;
        spa_source* source = nullptr;
        pw_loop* loop = nullptr;
    };
    std::unique_ptr<Timer> NewTimer(std::function<void()> fire);
    void Arm(Timer& timer, std::chrono::milliseconds after);

    pw_loop* Loop() const;
    pw_core* Core() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

}  // namespace driverd
