// A card's nodes' headroom (Props) and running rate (Format).
#include "driverd/pw/PwNodeProps.h"

#include <pipewire/pipewire.h>
#include <spa/param/audio/format-utils.h>
#include <spa/param/props.h>
#include <spa/pod/builder.h>
#include <spa/pod/iter.h>

#include <cstring>
#include <map>

namespace driverd {

namespace {
// A Props params struct alternates keys and values, so the headroom is the value that follows this
// key string.
constexpr const char* kHeadroom = "api.alsa.headroom";

// The headroom inside a Props object's params struct (key, value pairs), if present.
std::optional<std::uint32_t> HeadroomIn(const spa_pod* param) {
    // Anything that is not a Props object with a params struct yields nothing, so the node's
    // earlier recorded headroom stays as it was.
    if (!param || !spa_pod_is_object_type(param, SPA_TYPE_OBJECT_Props)) return std::nullopt;
    const spa_pod_prop* prop = spa_pod_find_prop(param, nullptr, SPA_PROP_params);
    if (!prop || !spa_pod_is_struct(&prop->value)) return std::nullopt;
    std::optional<std::uint32_t> found;
    bool next = false;
    // The key test runs after the value test for each item, so `next` says whether the previous
    // item was the headroom key: ("api.alsa.headroom", 256) sets `next` on the string, and the 256
    // is read on the following item.
    ForEachInStruct(&prop->value, [&](const spa_pod* item) {
        if (next) {
            std::int32_t value = 0;
            std::int64_t wide = 0;
            // The value may come as a 32-bit or a 64-bit integer; a negative one is ignored and
            // leaves `found` unset.
            if (spa_pod_get_int(item, &value) == 0 && value >= 0)
                found = static_cast<std::uint32_t>(value);
            else if (spa_pod_get_long(item, &wide) == 0 && wide >= 0)
                found = static_cast<std::uint32_t>(wide);
        }
        const char* key = nullptr;
        next = spa_pod_get_string(item, &key) == 0 && key && std::strcmp(key, kHeadroom) == 0;
    });
    return found;
}

// Asks `node` to keep `frames` of headroom; false when it cannot be asked (not bound).
bool WriteHeadroom(const PwNode& node, std::uint32_t frames) {
    if (!node.proxy) return false;
    std::uint8_t buffer[256];
    // The request is a Props object holding one params struct with the single key and value pair,
    // the same shape HeadroomIn reads back when the node reports.
    spa_pod_builder builder = SPA_POD_BUILDER_INIT(buffer, sizeof buffer);
    spa_pod_frame object, params;
    spa_pod_builder_push_object(&builder, &object, SPA_TYPE_OBJECT_Props, SPA_PARAM_Props);
    spa_pod_builder_prop(&builder, SPA_PROP_params, 0);
    spa_pod_builder_push_struct(&builder, &params);
    spa_pod_builder_string(&builder, kHeadroom);
    spa_pod_builder_int(&builder, static_cast<std::int32_t>(frames));
    spa_pod_builder_pop(&builder, &params);
    auto* pod = static_cast<spa_pod*>(spa_pod_builder_pop(&builder, &object));
    return pw_node_set_param(node.proxy, SPA_PARAM_Props, 0, pod) >= 0;
}
}  // namespace

struct PwNodeProps::Impl {
    PwSession& session;
    Changed changed;
    // `headroom` and `rate` are filled only from the nodes' param events; `wanted` holds what
    // SetHeadroom asked, and NodeAdded replays it on nodes that appear later.
    std::map<std::uint32_t, std::uint32_t> headroom, rate;  // by node, as reported
    std::map<int, std::uint32_t> wanted;                    // by card, as written
    Impl(PwSession& s, Changed c) : session(s), changed(std::move(c)) {}
};

PwNodeProps::PwNodeProps(PwSession& session, Changed changed)
    : m_impl(std::make_unique<Impl>(session, std::move(changed))) {
    session.Attach(*this);
}

PwNodeProps::~PwNodeProps() { m_impl->session.Detach(*this); }

bool PwNodeProps::SetHeadroom(int card, std::uint32_t frames) {
    // Kept for the card: the session manager may make its nodes anew, or one after the
    // other, and each node made later takes it too.
    m_impl->wanted[card] = frames;
    // True when at least one node took the request; the call is placed before `|| any` so every
    // node is written, not just the first that succeeds.
    bool any = false;
    for (const PwNode* node : m_impl->session.Nodes(card))
        any = WriteHeadroom(*node, frames) || any;
    return any;
}

// Only nodes made later are affected: nodes already written keep the headroom they were given.
void PwNodeProps::Forget(int card) { m_impl->wanted.erase(card); }

// The session calls this on a card node's first info and again when a part attaches, so a node
// made after SetHeadroom still gets the kept value.
void PwNodeProps::NodeAdded(const PwNode& node) {
    const auto wanted = m_impl->wanted.find(node.card);
    if (wanted != m_impl->wanted.end()) WriteHeadroom(node, wanted->second);
}

std::optional<std::uint32_t> PwNodeProps::Headroom(std::uint32_t nodeId) const {
    auto found = m_impl->headroom.find(nodeId);
    if (found == m_impl->headroom.end()) return std::nullopt;
    return found->second;
}

// The rate comes from the first node of the card, in node-id order, that is running and has
// reported a Format; an idle card yields 0.
std::uint32_t PwNodeProps::Rate(int card) const {
    for (const PwNode* node : m_impl->session.Nodes(card)) {
        auto found = m_impl->rate.find(node->id);
        if (node->state == "running" && found != m_impl->rate.end()) return found->second;
    }
    return 0;
}

void PwNodeProps::NodeParam(const PwNode& node, std::uint32_t paramId, const spa_pod* param) {
    Impl& impl = *m_impl;
    bool moved = false;
    if (paramId == SPA_PARAM_Props) {
        if (const std::optional<std::uint32_t> frames = HeadroomIn(param)) {
            auto known = impl.headroom.find(node.id);
            // A node's first headroom report always counts as a change.
            moved = known == impl.headroom.end() || known->second != *frames;
            impl.headroom[node.id] = *frames;
        }
    } else if (paramId == SPA_PARAM_Format && param) {
        std::uint32_t mediaType = 0, mediaSubtype = 0;
        spa_audio_info_raw raw{};
        if (spa_format_parse(param, &mediaType, &mediaSubtype) >= 0 &&
            mediaType == SPA_MEDIA_TYPE_audio && mediaSubtype == SPA_MEDIA_SUBTYPE_raw &&
            spa_format_audio_raw_parse(param, &raw) >= 0 && raw.rate) {
            // operator[] inserts 0 for a node not yet seen, so a first report is a change too:
            // nothing known, 48000 arrives, 0 != 48000, the callback fires.
            moved = impl.rate[node.id] != raw.rate;
            impl.rate[node.id] = raw.rate;
        }
    }
    // The callback hears only of real changes, by node id; identical repeated reports stay silent.
    if (moved && impl.changed) impl.changed(node.id);
}

void PwNodeProps::NodeRemoved(const PwNode& node) {
    m_impl->headroom.erase(node.id);
    m_impl->rate.erase(node.id);
}

// After this, NodeAdded writes nothing until SetHeadroom is called again for each card.
void PwNodeProps::Lost() {
    m_impl->headroom.clear();
    m_impl->rate.clear();
    // A server met again is given the settings anew, by whoever keeps them.
    m_impl->wanted.clear();
}

}  // namespace driverd
