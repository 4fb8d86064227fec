// A private audio stack for tests: a session bus, PipeWire and WirePlumber started in
// that order (each waited for until it answers), and fake USB cards made of the fixture's
// ALSA plugins: PipeWire nodes on the fake PCM, the fake clock selector reachable as
// `hw:N`, and the card's /proc and sysfs files under private roots. Cards can be plugged
// and unplugged while the stack runs. Every process is ended by its PID; nothing of the
// user's own session is touched (HOME, XDG_* and the bus all point into a private folder).
//
//   zeltest::PipeWireFixture stack;      // folders and ALSA configuration; nothing runs
//   stack.Start();                       // bus, PipeWire, WirePlumber; throws on failure
//   stack.Plug(zeltest::FakeUsbCard{});  // card 7: files, control state, PipeWire nodes
//   run programs with stack.Environment(), or stack.UseInThisProcess() for alsa-lib here
#pragma once

#include <sys/types.h>

#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "support/ScopedEnv.h"
#include "support/TempDir.h"
#include "support/pipewire/ChildProcess.h"
#include "support/pipewire/FakeCardState.h"
#include "support/pipewire/FakeUsbCard.h"

namespace zeltest {

class PipeWireFixture {
public:
    PipeWireFixture();
    ~PipeWireFixture();  // Stop(), then the folders go
    PipeWireFixture(const PipeWireFixture&) = delete;
    PipeWireFixture& operator=(const PipeWireFixture&) = delete;

    // The first program among the stack's that PATH lacks (with its Debian package), or
    // empty when all are there.
    static std::string MissingTool();

    // Starts what is not running yet, in order, each awaited; plugged cards get their
    // nodes. Throws with the logs when a part does not come up.
    void Start();
    // Ends WirePlumber, PipeWire and the bus by PID, in that order, and reaps them.
    void Stop();
    // kill -9 of PipeWire (WirePlumber goes with it, as in a desktop session), then a
    // fresh PipeWire and WirePlumber with the plugged cards' nodes again.
    void KillPipeWire();
    void KillWirePlumber();  // kill -9 of WirePlumber alone; Start() brings it back
    // The PIDs of the running parts (-1 when not running).
    pid_t BusPid() const { return m_bus.Pid(); }
    pid_t PipeWirePid() const { return m_pipewire.Pid(); }
    pid_t WirePlumberPid() const { return m_wireplumber.Pid(); }

    // Writes the card's files and control state and, while the stack runs, creates its
    // nodes and waits until PipeWire lists them. A card plugged again keeps its clock
    // state file unless `freshState`.
    void Plug(const FakeUsbCard& card, bool freshState = false);
    // Removes the card's files and control state (as the kernel does first), then its
    // nodes, and waits until they are gone.
    void Unplug(int number);

    // Keeps the card's capture node running (a recording client), so its PCM streams
    // and can underrun; StopStreaming ends the client.
    void StartStreaming(int number);
    void StopStreaming(int number);
    // Rewrites the card's stream0 as streaming or stopped, as the kernel would show it.
    void SetStream0Running(int number, bool running, unsigned rate = 48000);

    // The clock selector's state as the plugin keeps it; Change edits it as another
    // process would (the plugin sends value events to every open handle).
    zelfake::ClockState Clock(int number) const;
    void ChangeClock(int number, const std::function<void(zelfake::ClockState&)>& change);
    // Whether a write delayed by the card's delayMs is under way.
    bool WriteInProgress(int number) const;
    // Underruns and overruns the card's PCM has had.
    unsigned long Xruns(int number) const;

    // pw-dump's objects, and the ids of the card's nodes (by their api.alsa.pcm.card).
    // pw-dump 0.3.65 leaves out metadata that other clients export (WirePlumber's
    // "default"); `Run({"pw-cli", "ls", "Metadata"})` lists it.
    nlohmann::json Dump() const;
    std::vector<std::uint32_t> NodeIds(int number) const;
    // Runs a tool (pw-cli, pw-metadata, amixer ...) in the stack's environment.
    ChildProcess::Result Run(const std::vector<std::string>& argv) const;

    // Roots standing in for /proc and /sys, and the plugins' state folder.
    std::string ProcRoot() const { return m_dir.Path() + "/proc"; }
    std::string SysRoot() const { return m_dir.Path() + "/sys"; }
    std::string CardStateDir() const { return m_dir.Path() + "/cards"; }
    std::string RunDir() const { return m_dir.Path() + "/run"; }
    std::string Logs() const;  // what the stack's programs printed so far

    // The environment programs run in to see this stack and its ALSA configuration.
    std::vector<std::string> Environment() const;
    // Points this process at the stack and its ALSA configuration until the fixture
    // goes (alsa-lib rereads its configuration), for in-process alsa-lib users.
    void UseInThisProcess();

private:
    void WriteConfiguration() const;
    void StartBus();
    void StartPipeWire();
    void StartWirePlumber();
    void CreateNodes(const FakeUsbCard& card);
    void DestroyNodes(int number);
    bool Answers(const std::string& socketPath) const;
    [[noreturn]] void Fail(const std::string& what);

    TempDir m_dir;
    ChildProcess m_bus, m_pipewire, m_wireplumber;
    std::map<int, FakeUsbCard> m_cards;
    std::map<int, std::unique_ptr<ChildProcess>> m_streams;
    std::vector<std::unique_ptr<ScopedEnv>> m_inThisProcess;
};

}  // namespace zeltest
