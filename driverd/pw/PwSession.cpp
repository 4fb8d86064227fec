// The daemon's PipeWire connection: registry, bound ALSA nodes, card events, reconnect.
#include "driverd/pw/PwSession.h"

#include <pipewire/impl-module.h>
#include <pipewire/pipewire.h>
#include <spa/utils/result.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <set>

namespace driverd {

// A timer with no loop source, because pw_loop_add_timer failed, has nothing to destroy.
PwSession::Timer::~Timer() {
    if (source) pw_loop_destroy_source(loop, source);
}

namespace {

// A null dictionary reads as "key absent".
const char* Get(const spa_dict* props, const char* key) {
    return props ? spa_dict_lookup(props, key) : nullptr;
}

// The keys are tried in order, and the first whose whole value is a decimal from 0 to 999 wins:
// "7" gives 7, while "7a" (trailing text) and "" (nothing parsed) are skipped; with no match the
// node is not a card's (-1).
int CardOf(const spa_dict* props) {
    for (const char* key : {"api.alsa.pcm.card", "alsa.card", "api.alsa.card"})
        if (const char* value = Get(props, key)) {
            char* end = nullptr;
            const long card = std::strtol(value, &end, 10);
            if (end != value && *end == '\0' && card >= 0 && card < 1000)
                return static_cast<int>(card);
        }
    return -1;
}

// The loop passes back the Timer pointer given to pw_loop_add_timer; a timer without a callback
// fires silently.
void OnTimer(void* data, std::uint64_t /*expirations*/) {
    auto* timer = static_cast<PwSession::Timer*>(data);
    if (timer->fire) timer->fire();
}

}  // namespace

struct PwSession::Impl {
    // A bound node: candidate until its first info tells whether it is an ALSA card's.
    struct Bound {
        PwSession::Impl* impl = nullptr;
        PwNode node;
        spa_hook listener{};
        bool known = false;  // first info seen
        // Set from the node's client.api property being "jack"; these nodes stay bound even when
        // they are not a card's, so JackClients can count them.
        bool jack = false;
    };

    PwSession* self = nullptr;
    Events& events;
    Options options;
    pw_loop* loop = nullptr;
    pw_context* context = nullptr;
    pw_core* core = nullptr;
    pw_registry* registry = nullptr;
    spa_hook coreListener{}, registryListener{};
    std::map<std::uint32_t, std::unique_ptr<Bound>> nodes;
    // Nodes let go during a callback wait here until FlushDropped runs after the loop iteration.
    std::vector<std::unique_ptr<Bound>> dropped;  // destroyed after the loop's turn
    // Callbacks of pending Sync calls, keyed by the sequence number pw_core_sync returned.
    std::map<int, std::function<void(int)>> syncs;
    // Every global, so a part attached later hears of those already there.
    struct KnownGlobal {
        std::string type;
        std::uint32_t version = 0;
        std::map<std::string, std::string> props;
    };
    std::map<std::uint32_t, KnownGlobal> globals;
    std::vector<Part*> parts;
    // Cards announced by CardAppeared and not yet by CardGone; kept across Teardown, so a
    // reconnect reports only what differs.
    std::set<int> reported;
    std::set<std::string> modules;  // loaded into the context
    std::string serverVersion;
    std::map<std::string, std::string> coreProps;
    // `initialSeq` is the pending sync of the start-up handshake, and `initialStep` counts its
    // round trips (0, then 1).
    int initialSeq = -1;
    int initialStep = 0;
    bool ready = false;  // connected and every object known
    bool everReady = false;
    // Set by the core's -EPIPE error; Dispatch calls Lose once the loop iteration has returned.
    bool broken = false;  // the connection failed inside a callback
    // While set, Settle reports new cards but holds back reports of cards gone.
    bool inGrace = false;
    // 0 until the first failed attempt; see RetryLater.
    std::chrono::milliseconds backoff{0};
    std::unique_ptr<Timer> debounce, grace, retry;

    Impl(PwSession* s, Events& e, Options o) : self(s), events(e), options(o) {}

    void Connect() {
        if (!context) return;  // libpipewire could not start: nothing to retry
        // With no core the retry timer is armed; when it fires it calls Connect again, provided no
        // core exists by then.
        core = pw_context_connect(context, nullptr, 0);
        if (!core) {
            RetryLater();
            return;
        }
        // Static tables are shared by every session, and each listener is told apart by `this` as
        // its data.
        static const pw_core_events coreEvents = [] {
            pw_core_events e{};
            e.version = PW_VERSION_CORE_EVENTS;
            e.info = [](void* data, const pw_core_info* info) {
                auto* impl = static_cast<Impl*>(data);
                // Info may come several times; properties are merged key by key into coreProps,
                // and a null value is stored as "".
                if (info->version) impl->serverVersion = info->version;
                if (info->props) {
                    const spa_dict_item* item;
                    spa_dict_for_each(item, info->props) impl->coreProps[item->key] =
                        item->value ? item->value : "";
                }
            };
            e.done = [](void* data, std::uint32_t id, int seq) {
                if (id == PW_ID_CORE) static_cast<Impl*>(data)->Done(seq);
            };
            e.error = [](void* data, std::uint32_t id, int /*seq*/, int res,
                         const char* /*message*/) {
                if (id == PW_ID_CORE && res == -EPIPE) static_cast<Impl*>(data)->broken = true;
            };
            return e;
        }();
        pw_core_add_listener(core, &coreListener, &coreEvents, this);
        registry = pw_core_get_registry(core, PW_VERSION_REGISTRY, 0);
        static const pw_registry_events registryEvents = [] {
            pw_registry_events e{};
            e.version = PW_VERSION_REGISTRY_EVENTS;
            e.global = [](void* data, std::uint32_t id, std::uint32_t permissions, const char* type,
                          std::uint32_t version, const spa_dict* props) {
                (void)permissions;
                static_cast<Impl*>(data)->Global(id, type, version, props);
            };
            e.global_remove = [](void* data, std::uint32_t id) {
                static_cast<Impl*>(data)->GlobalRemove(id);
            };
            return e;
        }();
        pw_registry_add_listener(registry, &registryListener, &registryEvents, this);
        initialStep = 0;
        // The registry's existing globals are announced before this sync's done, so Done can tell
        // when the first listing is complete.
        initialSeq = pw_core_sync(core, PW_ID_CORE, 0);
    }

    // The delay doubles from retryFirst up to retryMost: with 250 ms and 2000 ms, for instance,
    // the attempts wait 250, 500, 1000, 2000, 2000 ms; Done resets it to 0 once the session is
    // ready.
    void RetryLater() {
        backoff =
            backoff.count() == 0 ? options.retryFirst : std::min(backoff * 2, options.retryMost);
        self->Arm(*retry, backoff);
    }

    void Done(int seq) {
        if (seq == initialSeq && !ready) {
            // The second round trip lets the bound nodes' first info arrive.
            if (++initialStep == 1) {
                initialSeq = pw_core_sync(core, PW_ID_CORE, 0);
                return;
            }
            ready = true;
            backoff = std::chrono::milliseconds(0);
            // `again` is false on the first connection and true after any reconnect.
            const bool again = everReady;
            everReady = true;
            // Cards are reported before Connected, so its handler already sees them.
            Settle();
            events.Connected(again);
            return;
        }
        // Any other sequence belongs to a Sync caller, answered once with 0 and then forgotten;
        // the entry is erased before the call, so the callback may call Sync again.
        auto found = syncs.find(seq);
        if (found == syncs.end()) return;
        auto done = std::move(found->second);
        syncs.erase(found);
        done(0);
    }

    // Every global is recorded so that a part attaching later can be told of it.
    void Global(std::uint32_t id, const char* type, std::uint32_t version, const spa_dict* props) {
        KnownGlobal& global = globals[id];
        global.type = type;
        global.version = version;
        const spa_dict_item* item;
        if (props)
            spa_dict_for_each(item, props) global.props[item->key] = item->value ? item->value : "";
        // Every node is bound, since only its first info shows whether it belongs to an ALSA card.
        if (std::strcmp(type, PW_TYPE_INTERFACE_Node) == 0) BindNode(id);
        // Parts are called through a copy, so a part that attaches or detaches during the call
        // does not upset the loop.
        for (Part* part : std::vector<Part*>(parts)) part->GlobalAdded(id, type, version, props);
    }

    void BindNode(std::uint32_t id) {
        auto* proxy = static_cast<pw_node*>(
            pw_registry_bind(registry, id, PW_TYPE_INTERFACE_Node, PW_VERSION_NODE, 0));
        if (!proxy) return;
        auto bound = std::make_unique<Bound>();
        bound->impl = this;
        bound->node.id = id;
        bound->node.proxy = proxy;
        static const pw_node_events nodeEvents = [] {
            pw_node_events e{};
            e.version = PW_VERSION_NODE_EVENTS;
            e.info = [](void* data, const pw_node_info* info) {
                auto* b = static_cast<Bound*>(data);
                b->impl->NodeInfo(*b, info);
            };
            e.param = [](void* data, int /*seq*/, std::uint32_t paramId, std::uint32_t /*index*/,
                         std::uint32_t /*next*/, const spa_pod* param) {
                auto* b = static_cast<Bound*>(data);
                // Parameters of nodes that are not a card's are never passed on.
                if (b->node.card < 0) return;
                for (Part* part : std::vector<Part*>(b->impl->parts))
                    part->NodeParam(b->node, paramId, param);
            };
            return e;
        }();
        pw_node_add_listener(proxy, &bound->listener, &nodeEvents, bound.get());
        nodes[id] = std::move(bound);
    }

    // The props map is replaced whole whenever the props change bit is set; a card number, once
    // found, is kept even if later props lack it.
    void NodeInfo(Bound& b, const pw_node_info* info) {
        const bool first = !b.known;
        b.known = true;
        if ((info->change_mask & PW_NODE_CHANGE_MASK_PROPS) && info->props) {
            b.node.props.clear();
            const spa_dict_item* item;
            spa_dict_for_each(item, info->props) b.node.props[item->key] =
                item->value ? item->value : "";
            const char* api = Get(info->props, "client.api");
            b.jack = api && std::strcmp(api, "jack") == 0;
            if (b.node.card < 0) b.node.card = CardOf(info->props);
            if (const char* name = Get(info->props, PW_KEY_NODE_NAME)) b.node.name = name;
            if (const char* cls = Get(info->props, PW_KEY_MEDIA_CLASS)) b.node.mediaClass = cls;
        }
        if (info->change_mask & PW_NODE_CHANGE_MASK_STATE)
            b.node.state = pw_node_state_as_string(info->state);
        // A non-card node that is not a pro-audio client is let go on its first info; a pro-audio
        // one stays bound, so JackClients counts it and its removal is seen.
        if (b.node.card < 0) {
            // Not a card's node: only whether it is a pro-audio client matters.
            if (first && !b.jack) Drop(b.node.id);
            if (first && b.jack) events.JackClientsChanged(self->JackClients());
            return;
        }
        // On a card node's first info, its Props and Format are subscribed so their values arrive
        // as param events for the parts; once ready, the settle is debounced so nodes that appear
        // one after another lead to a single report.
        if (first) {
            std::uint32_t ids[] = {SPA_PARAM_Props, SPA_PARAM_Format};
            pw_node_subscribe_params(b.node.proxy, ids, 2);
            for (Part* part : std::vector<Part*>(parts)) part->NodeAdded(b.node);
            if (ready) self->Arm(*debounce, options.debounce);
        } else {
            // Later infos of a card node go to the events as NodeChanged.
            events.NodeChanged(b.node);
        }
    }

    // Lets go of a node that is not a card's: its proxy is destroyed after the loop's
    // turn (FlushDropped), not inside its own callback.
    void Drop(std::uint32_t id) {
        auto found = nodes.find(id);
        if (found == nodes.end()) return;
        dropped.push_back(std::move(found->second));
        nodes.erase(found);
    }

    void FlushDropped() {
        for (auto& b : dropped) {
            spa_hook_remove(&b->listener);
            if (b->node.proxy) pw_proxy_destroy(reinterpret_cast<pw_proxy*>(b->node.proxy));
        }
        dropped.clear();
    }

    // Parts hear of the removal first, and NodeRemoved only for card nodes; the proxy is destroyed
    // here, inside the registry's callback rather than the node's own.
    void GlobalRemove(std::uint32_t id) {
        globals.erase(id);
        for (Part* part : std::vector<Part*>(parts)) part->GlobalRemoved(id);
        auto found = nodes.find(id);
        if (found == nodes.end()) return;
        Bound& b = *found->second;
        const bool card = b.node.card >= 0;
        const bool jack = b.jack;
        if (card)
            for (Part* part : std::vector<Part*>(parts)) part->NodeRemoved(b.node);
        spa_hook_remove(&b.listener);
        pw_proxy_destroy(reinterpret_cast<pw_proxy*>(b.node.proxy));
        b.node.proxy = nullptr;
        nodes.erase(found);
        // Before ready, Done's own Settle takes care of this.
        if (card && ready) self->Arm(*debounce, options.debounce);
        if (jack) events.JackClientsChanged(self->JackClients());
    }

    // Reports the difference between the cards that have nodes and those reported.
    // While the grace period runs, a missing card is not reported gone yet.
    void Settle() {
        std::set<int> live;
        for (const auto& [id, b] : nodes)
            if (b->node.card >= 0) live.insert(b->node.card);
        for (int card : live)
            if (reported.insert(card).second) events.CardAppeared(card);
        if (inGrace) return;
        for (auto it = reported.begin(); it != reported.end();) {
            if (live.count(*it)) {
                ++it;
                continue;
            }
            const int card = *it;
            it = reported.erase(it);
            events.CardGone(card);
        }
    }

    // Pending Sync callbacks are moved aside and answered last with -EPIPE, once the core is null,
    // so a callback that calls Sync again just gets false.
    void Teardown() {
        // Parts let go of their proxies while the core still owns them.
        for (Part* part : std::vector<Part*>(parts)) part->Lost();
        FlushDropped();
        auto pending = std::move(syncs);
        syncs.clear();
        // A proxy outlives the core's disconnect unless its owner destroys it.
        for (auto& [id, b] : nodes) {
            spa_hook_remove(&b->listener);
            pw_proxy_destroy(reinterpret_cast<pw_proxy*>(b->node.proxy));
            b->node.proxy = nullptr;
        }
        nodes.clear();
        globals.clear();
        if (registry) {
            spa_hook_remove(&registryListener);
            pw_proxy_destroy(reinterpret_cast<pw_proxy*>(registry));
            registry = nullptr;
        }
        if (core) {
            spa_hook_remove(&coreListener);
            pw_core_disconnect(core);
            core = nullptr;
        }
        ready = false;
        for (auto& [seq, done] : pending) done(-EPIPE);
    }

    void Lose() {
        broken = false;
        const bool wasReady = ready;
        // Measured before Teardown clears the nodes, since afterwards the count is always 0.
        const bool hadJack = self->JackClients() > 0;
        Teardown();
        if (hadJack) events.JackClientsChanged(0);
        // A zero delay disarms the debounce, so no settle is left pending from the lost
        // connection.
        self->Arm(*debounce, std::chrono::milliseconds(0));
        // The grace period keeps the reported cards while a quick reconnect may bring their nodes
        // back, so they are not shown as gone and back again; when it ends, Settle reports the
        // cards still missing.
        if (wasReady || !reported.empty()) {
            inGrace = true;
            self->Arm(*grace, options.grace);
        }
        events.Disconnected();
        RetryLater();
    }
};

PwSession::PwSession(Events& events) : PwSession(events, Options{}) {}

PwSession::PwSession(Events& events, Options options)
    : m_impl(std::make_unique<Impl>(this, events, options)) {
    static std::once_flag once;
    // pw_init runs once per process, however many sessions are made.
    std::call_once(once, [] { pw_init(nullptr, nullptr); });
    m_impl->loop = pw_loop_new(nullptr);
    m_impl->context = pw_context_new(m_impl->loop, nullptr, 0);
    // A debounce that fires while disconnected does nothing; Done settles on the next connection.
    m_impl->debounce = NewTimer([this] {
        if (m_impl->ready) m_impl->Settle();
    });
    m_impl->grace = NewTimer([this] {
        m_impl->inGrace = false;
        m_impl->Settle();
    });
    m_impl->retry = NewTimer([this] {
        if (!m_impl->core) m_impl->Connect();
    });
    // Connect runs between loop enter and leave, like every later Dispatch.
    pw_loop_enter(m_impl->loop);
    m_impl->Connect();
    pw_loop_leave(m_impl->loop);
}

PwSession::~PwSession() {
    pw_loop_enter(m_impl->loop);
    // Parts are forgotten first, so Teardown sends Lost to none of them during destruction.
    m_impl->parts.clear();
    m_impl->Teardown();
    // Timers are destroyed before the loop, because their sources belong to it.
    m_impl->debounce.reset();
    m_impl->grace.reset();
    m_impl->retry.reset();
    if (m_impl->context) pw_context_destroy(m_impl->context);
    pw_loop_leave(m_impl->loop);
    pw_loop_destroy(m_impl->loop);
}

// The owner polls this descriptor and calls Dispatch when it becomes readable.
int PwSession::Fd() const { return pw_loop_get_fd(m_impl->loop); }

// The loop is iterated with no wait; dropped proxies are freed and a broken connection is torn
// down only after the callbacks have returned.
void PwSession::Dispatch() {
    pw_loop_enter(m_impl->loop);
    pw_loop_iterate(m_impl->loop, 0);
    m_impl->FlushDropped();
    if (m_impl->broken) m_impl->Lose();
    pw_loop_leave(m_impl->loop);
}

bool PwSession::IsConnected() const { return m_impl->ready; }

// The reported cards in ascending order, including any kept during a grace period.
std::vector<int> PwSession::Cards() const {
    return {m_impl->reported.begin(), m_impl->reported.end()};
}

std::vector<const PwNode*> PwSession::Nodes(int card) const {
    std::vector<const PwNode*> found;
    for (const auto& [id, b] : m_impl->nodes)
        if (b->node.card == card && card >= 0) found.push_back(&b->node);
    return found;
}

const PwNode* PwSession::Node(std::uint32_t id) const {
    auto found = m_impl->nodes.find(id);
    // Only card nodes are returned; any other id gives null.
    return found == m_impl->nodes.end() || found->second->node.card < 0 ? nullptr
                                                                        : &found->second->node;
}

int PwSession::JackClients() const {
    int count = 0;
    for (const auto& [id, b] : m_impl->nodes) count += b->jack ? 1 : 0;
    return count;
}

std::string PwSession::ServerVersion() const { return m_impl->serverVersion; }

std::optional<std::string> PwSession::CoreProperty(const std::string& key) const {
    auto found = m_impl->coreProps.find(key);
    if (found == m_impl->coreProps.end()) return std::nullopt;
    return found->second;
}

void PwSession::Attach(Part& part) {
    m_impl->parts.push_back(&part);
    // Known globals are replayed from their stored strings; the dictionary built here points into
    // `globals` and is valid only during the call.
    for (const auto& [id, global] : m_impl->globals) {
        std::vector<spa_dict_item> items;
        for (const auto& [key, value] : global.props)
            items.push_back(SPA_DICT_ITEM_INIT(key.c_str(), value.c_str()));
        const spa_dict props =
            SPA_DICT_INIT(items.data(), static_cast<std::uint32_t>(items.size()));
        part.GlobalAdded(id, global.type.c_str(), global.version, &props);
    }
    // The card nodes' parameters are sent again, for this part too.
    for (const auto& [id, b] : m_impl->nodes) {
        if (b->node.card < 0 || !b->node.proxy) continue;
        part.NodeAdded(b->node);
        // Subscribing again asks the server to resend the parameters; every attached part receives
        // them, not only the new one.
        std::uint32_t ids[] = {SPA_PARAM_Props, SPA_PARAM_Format};
        pw_node_subscribe_params(b->node.proxy, ids, 2);
    }
}

void PwSession::Detach(Part& part) {
    auto& parts = m_impl->parts;
    parts.erase(std::remove(parts.begin(), parts.end(), &part), parts.end());
}

// False without a core or after a broken connection; otherwise `done` later gets 0 on the server's
// reply, or -EPIPE if the connection is torn down first.
bool PwSession::Sync(std::function<void(int error)> done) {
    if (!m_impl->core || m_impl->broken) return false;
    const int seq = pw_core_sync(m_impl->core, PW_ID_CORE, 0);
    if (seq < 0) return false;
    m_impl->syncs[seq] = std::move(done);
    return true;
}

bool PwSession::LoadModule(const char* name) {
    // A loaded name is remembered, so later calls return true without loading again; a failed load
    // is not remembered and is retried on the next call.
    if (m_impl->modules.count(name)) return true;
    if (!pw_context_load_module(m_impl->context, name, nullptr, nullptr)) return false;
    m_impl->modules.insert(name);
    return true;
}

void* PwSession::Bind(std::uint32_t id, const char* type, std::uint32_t version) {
    // Null while there is no registry, such as between a disconnect and the next connect.
    if (!m_impl->registry) return nullptr;
    return pw_registry_bind(m_impl->registry, id, type, version, 0);
}

// The timer is created unarmed, and its address is the source's data; it must be destroyed before
// the loop.
std::unique_ptr<PwSession::Timer> PwSession::NewTimer(std::function<void()> fire) {
    auto timer = std::make_unique<Timer>();
    timer->loop = m_impl->loop;
    timer->fire = std::move(fire);
    timer->source = pw_loop_add_timer(m_impl->loop, OnTimer, timer.get());
    return timer;
}

// One-shot with a relative time: 1500 ms becomes 1 s and 500000000 ns, with a zero interval.
void PwSession::Arm(Timer& timer, std::chrono::milliseconds after) {
    timespec value{};
    timespec interval{};
    // A zero or negative delay leaves `value` at zero, which disarms the timer instead of firing
    // it.
    if (after.count() > 0) {
        value.tv_sec = after.count() / 1000;
        value.tv_nsec = (after.count() % 1000) * 1000000;
    }
    pw_loop_update_timer(m_impl->loop, timer.source, &value, &interval, false);
}

pw_loop* PwSession::Loop() const { return m_impl->loop; }
// Null while disconnected.
pw_core* PwSession::Core() const { return m_impl->core; }

}  // namespace driverd
