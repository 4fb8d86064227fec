/*
 * Runs a private session bus, PipeWire and WirePlumber inside a temporary folder and plugs fake
 * USB cards into them. Each child gets Environment(), which points home, the XDG folders and the
 * bus at subfolders of that folder. WriteConfiguration sends alsa-lib to the fake PCM and control
 * plugins and turns off WirePlumber's own monitors. Plugging a card writes its control state and
 * its proc and sys trees, then creates one adapter node per direction through pw-cli; pw-dump
 * output is how the fixture sees nodes appear, go or run. The services start in the order bus,
 * PipeWire, WirePlumber, and m_cards lets Start recreate the nodes of plugged cards after a
 * restart.
 */
#include "support/pipewire/PipeWireFixture.h"

#include <alsa/asoundlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "support/WaitUntil.h"

extern char** environ;

namespace zeltest {
namespace {

namespace fs = std::filesystem;

// The variables that would otherwise lead a program to the user's own session.
const char* const kPrivateVariables[] = {"HOME",
                                         "XDG_RUNTIME_DIR",
                                         "XDG_CONFIG_HOME",
                                         "XDG_STATE_HOME",
                                         "XDG_DATA_HOME",
                                         "DBUS_SESSION_BUS_ADDRESS",
                                         "PIPEWIRE_REMOTE",
                                         "PIPEWIRE_RUNTIME_DIR",
                                         "PIPEWIRE_CONFIG_DIR",
                                         "ALSA_CONFIG_PATH",
                                         "WIREPLUMBER_CONFIG_DIR"};

void WriteText(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << text;
    if (!file.flush()) throw std::runtime_error("cannot write " + path.string());
}

// A file that cannot be read gives an empty string, so Logs still works for a service that never
// started.
std::string ReadFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// Accepts properties under info.props, the usual place in pw-dump output, or under top-level
// props, and checks info first.
const nlohmann::json* Props(const nlohmann::json& object) {
    if (object.contains("info") && object["info"].is_object() && object["info"].contains("props") &&
        object["info"]["props"].is_object())
        return &object["info"]["props"];
    if (object.contains("props") && object["props"].is_object()) return &object["props"];
    return nullptr;
}

// A value that is not a string comes back as its JSON text, so a numeric api.alsa.pcm.card of 7
// reads "7" and equals std::to_string(7); a missing key gives an empty string.
std::string PropText(const nlohmann::json& object, const std::string& key) {
    const nlohmann::json* props = Props(object);
    if (!props || !props->contains(key)) return {};
    const nlohmann::json& value = (*props)[key];
    return value.is_string() ? value.get<std::string>() : value.dump();
}

// A suffix match on the type field, so "PipeWire:Interface:Node" counts as "Node"; an object
// without a type never matches.
bool IsType(const nlohmann::json& object, const char* suffix) {
    const std::string type = object.value("type", "");
    return type.size() >= std::strlen(suffix) &&
           type.compare(type.size() - std::strlen(suffix), std::string::npos, suffix) == 0;
}

// Card 7 gives alsa_output.usb-zel_fake_card7 for playback and alsa_input.usb-zel_fake_card7 for
// capture; StartStreaming finds the capture node by this name.
std::string NodeName(int number, bool playback) {
    return std::string(playback ? "alsa_output" : "alsa_input") + ".usb-zel_fake_card" +
           std::to_string(number);
}

}  // namespace

PipeWireFixture::PipeWireFixture() : m_dir("zel-pw") {
    for (const char* sub :
         {"run", "home", "config", "state", "data", "cards", "proc", "sys", "logs"})
        ::mkdir((m_dir.Path() + "/" + sub).c_str(), 0700);
    WriteConfiguration();
}

PipeWireFixture::~PipeWireFixture() {
    // Freeing alsa-lib's global configuration after the environment is cleared makes any later
    // alsa-lib user in this process read its configuration files again.
    Stop();
    m_inThisProcess.clear();
    snd_config_update_free_global();
}

std::string PipeWireFixture::MissingTool() {
    const std::pair<const char*, const char*> tools[] = {
        {"dbus-daemon", "dbus"},    {"pipewire", "pipewire-bin"}, {"wireplumber", "wireplumber"},
        {"pw-cli", "pipewire-bin"}, {"pw-dump", "pipewire-bin"},  {"pw-record", "pipewire-bin"}};
    for (const auto& [tool, package] : tools)
        if (ChildProcess::Find(tool).empty())
            return std::string(tool) + " (Debian package " + package + ")";
    return {};
}

void PipeWireFixture::WriteConfiguration() const {
    // alsa-lib: the fake PCM under its own name, and every `hw:N` control device served by
    // the fake selector of card N (a card without state cannot be opened, as if absent).
    const std::string cards = CardStateDir();
    // The hw control override takes the card as a string, so hw:7 opens card 7's state under
    // cards. The zelcard PCM takes the card, then the playback channels, then the capture
    // channels, so zelcard:7,4,2 is card 7 with 4 playback and 2 capture channels.
    WriteText(m_dir.Path() + "/home/.asoundrc",
              "pcm_type.zelfake { lib \"" ZEL_FAKE_PCM_PLUGIN
              "\" }\n"
              "ctl_type.zelfake { lib \"" ZEL_FAKE_CTL_PLUGIN
              "\" }\n"
              "pcm.zelcard {\n"
              "    @args [ CARD PLAYBACK CAPTURE ]\n"
              "    @args.CARD { type integer default 7 }\n"
              "    @args.PLAYBACK { type integer default 4 }\n"
              "    @args.CAPTURE { type integer default 2 }\n"
              "    type zelfake\n    card $CARD\n"
              "    playback_channels $PLAYBACK\n    capture_channels $CAPTURE\n"
              "    dir \"" +
                  cards +
                  "\"\n}\n"
                  "ctl.!hw {\n"
                  "    @args [ CARD ]\n    @args.CARD { type string }\n"
                  "    type zelfake\n    card $CARD\n    dir \"" +
                  cards + "\"\n}\n");
    // WirePlumber: no real devices, so that only the fake cards exist in this stack. A
    // user's script folder replaces the system's, so the system's scripts come along.
    for (const char* folder : {"main.lua.d", "bluetooth.lua.d"}) {
        const fs::path system = fs::path("/usr/share/wireplumber") / folder;
        const fs::path mine = fs::path(m_dir.Path()) / "config/wireplumber" / folder;
        fs::create_directories(mine);
        std::error_code ignored;  // a WirePlumber without this folder does not need it
        // Copy errors go to `ignored`; existing files are overwritten, so a rerun in the same
        // folder refreshes them.
        fs::copy(system, mine, fs::copy_options::overwrite_existing, ignored);
    }
    WriteText(m_dir.Path() + "/config/wireplumber/main.lua.d/60-zel-fixture.lua",
              "alsa_monitor.enabled = false\nv4l2_monitor.enabled = false\n"
              "libcamera_monitor.enabled = false\n");
    WriteText(m_dir.Path() + "/config/wireplumber/bluetooth.lua.d/60-zel-fixture.lua",
              "bluez_monitor.enabled = false\n");
}

// Copies this process's environment without the private variables, then appends replacements under
// the fixture folder. PIPEWIRE_REMOTE, PIPEWIRE_RUNTIME_DIR, PIPEWIRE_CONFIG_DIR, ALSA_CONFIG_PATH
// and WIREPLUMBER_CONFIG_DIR are dropped and not replaced, so children see none of them.
std::vector<std::string> PipeWireFixture::Environment() const {
    std::vector<std::string> env;
    for (char** entry = environ; *entry; ++entry) {
        const std::string text = *entry;
        bool replaced = false;
        for (const char* name : kPrivateVariables)
            replaced = replaced || text.rfind(std::string(name) + "=", 0) == 0;
        if (!replaced) env.push_back(text);
    }
    const std::string& d = m_dir.Path();
    env.push_back("HOME=" + d + "/home");
    env.push_back("XDG_RUNTIME_DIR=" + d + "/run");
    env.push_back("XDG_CONFIG_HOME=" + d + "/config");
    env.push_back("XDG_STATE_HOME=" + d + "/state");
    env.push_back("XDG_DATA_HOME=" + d + "/data");
    env.push_back("DBUS_SESSION_BUS_ADDRESS=unix:path=" + d + "/run/bus");
    return env;
}

// A second call returns at once. Each private variable that Environment sets is applied to this
// process through a ScopedEnv held in m_inThisProcess.
void PipeWireFixture::UseInThisProcess() {
    if (!m_inThisProcess.empty()) return;
    for (const std::string& entry : Environment()) {
        const std::size_t equals = entry.find('=');
        const std::string name = entry.substr(0, equals);
        for (const char* variable : kPrivateVariables)
            if (name == variable)
                m_inThisProcess.push_back(
                    std::make_unique<ScopedEnv>(name, entry.substr(equals + 1)));
    }
    // alsa-lib keeps its configuration once read; this makes it read ours.
    snd_config_update_free_global();
}

std::string PipeWireFixture::Logs() const {
    std::string text;
    for (const char* name : {"dbus", "pipewire", "wireplumber"})
        text += std::string("--- ") + name + "\n" + ReadFile(m_dir.Path() + "/logs/" + name);
    return text;
}

void PipeWireFixture::Fail(const std::string& what) {
    // The logs are read before Stop, and the whole text goes into the exception so that a failing
    // test shows what each service printed.
    const std::string logs = Logs();
    Stop();
    throw std::runtime_error("PipeWire fixture: " + what + "\n" + logs);
}

// A successful connect means a server is listening on the socket; a missing file or a refused
// connection gives false.
bool PipeWireFixture::Answers(const std::string& socketPath) const {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socketPath.c_str());
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return ok;
}

void PipeWireFixture::StartBus() {
    if (m_bus.Running()) return;
    m_bus.Start({"dbus-daemon", "--session", "--nofork", "--nopidfile", "--nosyslog",
                 "--address=unix:path=" + RunDir() + "/bus"},
                Environment(), m_dir.Path() + "/logs/dbus");
    // WaitUntil also ends early when the daemon exits, so the second Running check tells a crash
    // from a ready bus. Either failure calls Fail, which stops everything and throws with the
    // logs.
    if (!WaitUntil([&] { return !m_bus.Running() || Answers(RunDir() + "/bus"); }) ||
        !m_bus.Running())
        Fail("the session bus did not come up");
}

// PipeWire listens once its socket accepts; WirePlumber started earlier would give up.
void PipeWireFixture::StartPipeWire() {
    if (m_pipewire.Running()) return;
    ::unlink((RunDir() + "/pipewire-0").c_str());
    m_pipewire.Start({"pipewire"}, Environment(), m_dir.Path() + "/logs/pipewire");
    if (!WaitUntil([&] { return !m_pipewire.Running() || Answers(RunDir() + "/pipewire-0"); }) ||
        !m_pipewire.Running())
        Fail("PipeWire did not come up");
}

// WirePlumber is ready once it has published the "default" metadata. pw-dump leaves
// metadata exported by other clients out, pw-cli lists it.
void PipeWireFixture::StartWirePlumber() {
    if (m_wireplumber.Running()) return;
    m_wireplumber.Start({"wireplumber"}, Environment(), m_dir.Path() + "/logs/wireplumber");
    const bool ready = WaitUntil(
        [&] {
            return !m_wireplumber.Running() ||
                   Run({"pw-cli", "ls", "Metadata"}).out.find("metadata.name = \"default\"") !=
                       std::string::npos;
        },
        kWaitDeadline, std::chrono::milliseconds(10));
    if (!ready || !m_wireplumber.Running()) Fail("WirePlumber did not come up");
}

void PipeWireFixture::Start() {
    StartBus();
    StartPipeWire();
    StartWirePlumber();
    // Cards plugged while PipeWire was down, or whose nodes died with a killed PipeWire, get their
    // nodes now; a card whose nodes are already present is left alone.
    for (const auto& [number, card] : m_cards)
        if (NodeIds(number).empty()) CreateNodes(card);
}

void PipeWireFixture::Stop() {
    m_streams.clear();
    m_wireplumber.Stop();
    m_pipewire.Stop();
    m_bus.Stop();
}

void PipeWireFixture::KillPipeWire() {
    m_streams.clear();
    m_pipewire.Kill();
    // WirePlumber loses its server and exits; it is reaped whichever way it ends.
    if (!WaitUntil([&] { return !m_wireplumber.Running(); })) m_wireplumber.Kill();
    // The bus is still running, so Start brings up PipeWire and WirePlumber again and recreates
    // the nodes of every plugged card.
    Start();
}

void PipeWireFixture::KillWirePlumber() { m_wireplumber.Kill(); }

nlohmann::json PipeWireFixture::Dump() const {
    const ChildProcess::Result result = Run({"pw-dump", "--no-colors"});
    // Parsed without exceptions: output that is not valid JSON becomes an empty array, which
    // callers see as no objects.
    nlohmann::json objects = nlohmann::json::parse(result.out, nullptr, false);
    return objects.is_array() ? objects : nlohmann::json::array();
}

std::vector<std::uint32_t> PipeWireFixture::NodeIds(int number) const {
    std::vector<std::uint32_t> ids;
    // Nodes are matched to a card by api.alsa.pcm.card, which CreateNodes sets; the id is 0 if
    // absent.
    for (const nlohmann::json& object : Dump())
        if (IsType(object, "Node") &&
            PropText(object, "api.alsa.pcm.card") == std::to_string(number))
            ids.push_back(object.value("id", 0u));
    return ids;
}

ChildProcess::Result PipeWireFixture::Run(const std::vector<std::string>& argv) const {
    return ChildProcess::Run(argv, Environment(), m_dir.Path() + "/logs");
}

// Creates one adapter node per direction that has channels, each with its own pw-cli run, then
// waits until exactly that many nodes carry the card's number. For card 7 with 4 playback and 2
// capture channels, the sink gets positions AUX0,AUX1,AUX2,AUX3, the source gets AUX0,AUX1, and
// both use api.alsa.path zelcard:7,4,2.
void PipeWireFixture::CreateNodes(const FakeUsbCard& card) {
    const std::string n = std::to_string(card.number);
    std::size_t expected = 0;
    std::string created;  // what pw-cli answered, for a failure's message
    for (bool playback : {true, false}) {
        const unsigned channels = playback ? card.playbackChannels : card.captureChannels;
        if (channels == 0) continue;
        ++expected;
        std::string positions;
        for (unsigned i = 0; i < channels; ++i)
            positions += (i ? "," : "") + std::string("AUX") + std::to_string(i);
        // The path carries both channel counts, not just this direction's, because the zelcard PCM
        // arguments are positional.
        const std::string path = "zelcard:" + n + "," + std::to_string(card.playbackChannels) +
                                 "," + std::to_string(card.captureChannels);
        // What WirePlumber's ALSA monitor gives a USB card's node, as far as it matters
        // here; object.linger keeps the node after pw-cli has gone.
        const std::string props =
            "{ factory.name = api.alsa.pcm." + std::string(playback ? "sink" : "source") +
            " node.name = " + NodeName(card.number, playback) + " node.description = \"" +
            card.product + "\"" + " media.class = Audio/" + (playback ? "Sink" : "Source") +
            " api.alsa.path = \"" + path + "\" api.alsa.pcm.card = " + n +
            " api.alsa.pcm.stream = " + (playback ? "playback" : "capture") + " alsa.card = " + n +
            " alsa.card_name = \"" + card.product + "\"" +
            " alsa.driver_name = snd_usb_audio device.api = alsa device.bus = usb" +
            " audio.channels = " + std::to_string(channels) + " audio.position = \"" + positions +
            "\" object.linger = true }";
        const ChildProcess::Result result = Run({"pw-cli", "create-node", "adapter", props});
        if (result.exitCode != 0) Fail("pw-cli create-node failed: " + result.err);
        created += result.out + result.err;
    }
    std::size_t seen = 0;
    // `seen` keeps the last count for the failure message. The wait needs exactly `expected`, so
    // extra nodes for the card also end in failure.
    if (!WaitUntil([&] { return (seen = NodeIds(card.number).size()) == expected; }, kWaitDeadline,
                   std::chrono::milliseconds(10)))
        Fail("the nodes of card " + n + " did not appear (" + std::to_string(seen) + " of " +
             std::to_string(expected) + "; pw-cli said: " + created + ")");
}

void PipeWireFixture::DestroyNodes(int number) {
    for (std::uint32_t id : NodeIds(number)) Run({"pw-cli", "destroy", std::to_string(id)});
    if (!WaitUntil([&] { return NodeIds(number).empty(); }, kWaitDeadline,
                   std::chrono::milliseconds(10)))
        Fail("the nodes of card " + std::to_string(number) + " did not go");
}

// Unless freshState is set, the control state that Unplug set aside is restored, so a replug keeps
// the last selected clock; otherwise card.clock is used. The .unplugged copy is removed only after
// the new state file is saved.
void PipeWireFixture::Plug(const FakeUsbCard& card, bool freshState) {
    fs::create_directories(zelfake::CardDir(CardStateDir(), card.number));
    const std::string controls = zelfake::ControlsPath(CardStateDir(), card.number);
    zelfake::ClockState kept;
    if (freshState || !zelfake::LoadClockState(controls + ".unplugged", &kept)) kept = card.clock;
    if (!zelfake::SaveClockState(controls, kept))
        throw std::runtime_error("cannot write " + controls);
    ::unlink((controls + ".unplugged").c_str());
    WriteCardTrees(ProcRoot(), SysRoot(), card);
    m_cards[card.number] = card;
    // Without a running PipeWire, the nodes wait for Start, which creates them for each card in
    // m_cards.
    if (m_pipewire.Running()) CreateNodes(card);
}

void PipeWireFixture::Unplug(int number) {
    StopStreaming(number);
    // The control state stays aside for a replug; without it the control device is gone.
    const std::string controls = zelfake::ControlsPath(CardStateDir(), number);
    ::rename(controls.c_str(), (controls + ".unplugged").c_str());
    RemoveCardTrees(ProcRoot(), SysRoot(), number);
    m_cards.erase(number);
    if (m_pipewire.Running()) DestroyNodes(number);
}

void PipeWireFixture::StartStreaming(int number) {
    auto found = m_cards.find(number);
    if (found == m_cards.end() || found->second.captureChannels == 0)
        throw std::runtime_error("card " + std::to_string(number) + " has no capture stream");
    // The client is stored in m_streams only after the capture node reports running.
    auto client = std::make_unique<ChildProcess>();
    client->Start({"pw-record", "--target", NodeName(number, false), "/dev/null"}, Environment(),
                  m_dir.Path() + "/logs/pw-record");
    const bool running = WaitUntil(
        [&] {
            for (const nlohmann::json& object : Dump())
                if (IsType(object, "Node") &&
                    PropText(object, "node.name") == NodeName(number, false))
                    return object["info"].value("state", "") == "running";
            return false;
        },
        kWaitDeadline, std::chrono::milliseconds(10));
    if (!running) Fail("the capture node of card " + std::to_string(number) + " did not start");
    m_streams[number] = std::move(client);
}

void PipeWireFixture::StopStreaming(int number) { m_streams.erase(number); }

void PipeWireFixture::SetStream0Running(int number, bool running, unsigned rate) {
    auto found = m_cards.find(number);
    if (found == m_cards.end()) throw std::runtime_error("no card " + std::to_string(number));
    const fs::path path =
        fs::path(ProcRoot()) / "asound" / ("card" + std::to_string(number)) / "stream0";
    // Written beside the file and renamed over it, so a reader sees either the old text or the new
    // text.
    WriteText(path.string() + ".new", Stream0Text(found->second, running, rate));
    fs::rename(path.string() + ".new", path);
}

zelfake::ClockState PipeWireFixture::Clock(int number) const {
    zelfake::ClockState state;
    if (!zelfake::LoadClockState(zelfake::ControlsPath(CardStateDir(), number), &state))
        throw std::runtime_error("card " + std::to_string(number) + " has no control state");
    return state;
}

void PipeWireFixture::ChangeClock(int number,
                                  const std::function<void(zelfake::ClockState&)>& change) {
    // The update always reports a change, so the edited state is always stored; a card without a
    // state file throws.
    if (!zelfake::UpdateClockState(zelfake::ControlsPath(CardStateDir(), number),
                                   [&](zelfake::ClockState& state) {
                                       change(state);
                                       return true;
                                   }))
        throw std::runtime_error("card " + std::to_string(number) + " has no control state");
}

// True while the control plugin's WriteEnumerated sleeps through a delayMs pause: it creates the
// marker before the sleep and unlinks it after storing.
bool PipeWireFixture::WriteInProgress(int number) const {
    return ::access(zelfake::WritingPath(CardStateDir(), number).c_str(), F_OK) == 0;
}

// The count that the PCM plugin's Pointer increments once for each xrun it detects.
unsigned long PipeWireFixture::Xruns(int number) const {
    return zelfake::ReadCount(zelfake::XrunsPath(CardStateDir(), number));
}

}  // namespace zeltest
