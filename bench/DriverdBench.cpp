// zel-usb-driverd against the private PipeWire stack with its fake card, beside the
// substitute driver with a device of the same shape (2 inputs, 4 outputs, 3 clock
// sources), in interleaved rounds: one request round trip (the sampling-rate record) and
// a full load of the device model. Then the time from a rate set to the notification
// after which the rate record shows the new rate (the node really runs at it), and the
// daemon's wake-ups over a quiet minute with no client (ZEL_BENCH_IDLE_SECONDS).
#include <benchmark/benchmark.h>
#include <dirent.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "BenchSupport.h"
#include "driver/Drv.h"
#include "driver/ZivuUsbNotificator.h"
#include "support/ScopedEnv.h"
#include "support/SimDriverProcess.h"
#include "support/pipewire/PipeWireFixture.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kRounds = 5;

CDrv g_sim;
CDrv g_driverd;

void RoundTrip(benchmark::State& state, CDrv& drv) {
    _SAMPLE_RATE_INFO info{};
    for (auto _ : state)
        if (drv.GetSampleRateInfo(info) != 0) {
            state.SkipWithError("the request failed");
            return;
        }
}

void ModelLoad(benchmark::State& state, CDrv& drv) {
    for (auto _ : state)
        if (drv.LoadDevices() || drv.LoadSyncModes() ||
            drv.LoadChannels(drv.m_InputChannels, false) ||
            drv.LoadChannels(drv.m_OutputChannels, true)) {
            state.SkipWithError("a load failed");
            return;
        }
    if (drv.m_Devices.GetSize() != 1 || drv.m_InputChannels.GetSize() != 2 ||
        drv.m_OutputChannels.GetSize() != 4)
        state.SkipWithError("not one device of 2 inputs and 4 outputs");
}

void PrintSummary(const std::map<std::string, double>& times) {
    const bench::RoundTimes trips(times, {"SimRoundTrip", "DriverdRoundTrip"}, kRounds);
    const bench::RoundTimes loads(times, {"SimModelLoad", "DriverdModelLoad"}, kRounds);
    if (trips.Empty() || loads.Empty()) return;
    std::printf("\nsampling-rate record round trip: simulator %.1f us, zel-usb-driverd %.1f us\n",
                trips.Median(0), trips.Median(1));
    std::printf("  ratio (median of %zu rounds): %.3f (target <= 1.5)\n", trips.Count(),
                trips.MedianRatio(1, 0));
    std::printf("full model load: simulator %.1f us, zel-usb-driverd %.1f us\n", loads.Median(0),
                loads.Median(1));
    std::printf("  ratio (median of %zu rounds): %.3f (target <= 1.5)\n", loads.Count(),
                loads.MedianRatio(1, 0));
}

// Plays the view: counts the notificator's messages.
class Arrivals final : public IMessageTarget {
public:
    void PostToTarget(std::uint32_t, std::uint32_t, std::uint32_t) override {
        {
            std::lock_guard lock(m_mutex);
            ++m_count;
        }
        m_changed.notify_all();
    }
    // Waits for a message after the `seen`-th; false after 5 s.
    bool WaitBeyond(std::size_t seen) {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(5), [&] { return m_count > seen; });
    }
    std::size_t Count() {
        std::lock_guard lock(m_mutex);
        return m_count;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::size_t m_count = 0;
};

void MeasureRateToNotification(const std::string& runDir) {
    constexpr int kSamples = 20;
    Arrivals arrivals;
    CZivuUsbNotificator notificator;
    notificator.SetTarget(&arrivals, WM_APP_DRIVER_EVENT, 0, 0);
    std::uint32_t status;
    {
        zeltest::ScopedEnv env("XDG_RUNTIME_DIR", runDir);
        status = notificator.Start(ZIVU_DRIVER_NAME);
    }
    if (status != 0) {
        std::fprintf(stderr, "cannot start the notificator: 0x%08X\n", status);
        return;
    }
    std::vector<double> latencies;
    for (int i = 0; i < kSamples; ++i) {
        const std::uint32_t rate = i % 2 ? 48000 : 96000;
        // Each switch settles first, as a user's would: back to back, PipeWire 0.3.65
        // sometimes leaves a running graph at the earlier rate.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        std::size_t seen = arrivals.Count();
        const auto set = Clock::now();
        if (g_driverd.SetSampleRate(rate) != 0) {
            std::fprintf(stderr, "the rate set failed\n");
            break;
        }
        // The panel reloads after each notification; the first reload that shows the
        // new rate ends the sample.
        bool shown = false;
        while (!shown && arrivals.WaitBeyond(seen)) {
            seen = arrivals.Count();
            _DRIVER_NOTIFICATION record;
            while (notificator.GetNotification(record) == 0) {
            }
            _SAMPLE_RATE_INFO info{};
            shown = g_driverd.GetSampleRateInfo(info) == 0 && info.CurrentRate == rate;
        }
        if (!shown) {
            std::fprintf(stderr, "the rate %u was never shown\n", rate);
            break;
        }
        latencies.push_back(std::chrono::duration<double, std::milli>(Clock::now() - set).count());
    }
    notificator.Stop();
    if (latencies.empty()) return;
    std::printf("\nrate set to the notification that shows it, %zu samples:\n", latencies.size());
    std::printf("  median %.1f ms, p90 %.1f ms, max %.1f ms (target: median <= 300 ms)\n",
                bench::Median(latencies), bench::Percentile(latencies, 0.9),
                bench::Percentile(latencies, 1.0));
}

// A node of card 7 runs.
bool CardRunning(const zeltest::PipeWireFixture& stack) {
    for (const nlohmann::json& object : stack.Dump()) {
        const nlohmann::json info = object.value("info", nlohmann::json::object());
        const nlohmann::json props = info.value("props", nlohmann::json::object());
        if (props.value("api.alsa.pcm.card", nlohmann::json()).dump().find('7') !=
                std::string::npos &&
            info.value("state", "") == "running")
            return true;
    }
    return false;
}

// Context switches of every thread of a process, from /proc.
long ContextSwitches(pid_t pid) {
    long total = 0;
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    DIR* dir = ::opendir(tasks.c_str());
    if (!dir) return -1;
    while (dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] == '.') continue;
        std::ifstream status(tasks + "/" + entry->d_name + "/status");
        std::string line;
        while (std::getline(status, line))
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0 ||
                line.rfind("nonvoluntary_ctxt_switches:", 0) == 0)
                total += std::atol(line.substr(line.find(':') + 1).c_str());
    }
    ::closedir(dir);
    return total;
}

void MeasureIdle(pid_t daemon) {
    const char* text = std::getenv("ZEL_BENCH_IDLE_SECONDS");
    const int seconds = text ? std::atoi(text) : 60;
    if (seconds <= 0) return;
    // The profiler is let go 5 s after the last statistics request; start after that.
    std::this_thread::sleep_for(std::chrono::seconds(6));
    const long before = ContextSwitches(daemon);
    // Time passing is the point: the daemon is watched while nothing happens.
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    const long after = ContextSwitches(daemon);
    std::printf("\nidle, no client, %d s: %ld context switches of the daemon's threads\n", seconds,
                after - before);
}

}  // namespace

int main(int argc, char** argv) {
    zeltest::SimDriverProcess sim;
    sim.RunOk({"plug", "--serial", "SIM1", "--inputs", "2", "--outputs", "4", "--sources", "3"});

    zeltest::PipeWireFixture stack;
    stack.Plug(zeltest::FakeUsbCard{});
    stack.Start();
    zeltest::ChildProcess driverd;
    const std::string bin = std::getenv("ZEL_BIN_DIR") ? std::getenv("ZEL_BIN_DIR") : ZEL_BIN_DIR;
    driverd.Start({bin + "/zel-usb-driverd", "serve", "--procfs-root", stack.ProcRoot(),
                   "--sysfs-root", stack.SysRoot(), "--state", stack.RunDir() + "/../state.json"},
                  stack.Environment(), stack.RunDir() + "/../driverd.log");

    {
        zeltest::ScopedEnv env("XDG_RUNTIME_DIR", sim.RunDir());
        if (g_sim.Open(ZIVU_DRIVER_NAME) != 0) {
            std::fprintf(stderr, "cannot open the simulator\n");
            return 1;
        }
    }
    {
        zeltest::ScopedEnv env("XDG_RUNTIME_DIR", stack.RunDir());
        const auto limit = Clock::now() + std::chrono::seconds(10);
        while ((!g_driverd.IsOpen() && g_driverd.Open(ZIVU_DRIVER_NAME) != 0) ||
               g_driverd.LoadDevices() != 0 || g_driverd.m_Devices.GetSize() != 1) {
            if (Clock::now() > limit) {
                std::fprintf(stderr, "zel-usb-driverd did not list the card\n%s\n",
                             stack.Logs().c_str());
                return 1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }

    bench::RegisterRounds(
        {{"SimRoundTrip", [](benchmark::State& s) { RoundTrip(s, g_sim); }},
         {"DriverdRoundTrip", [](benchmark::State& s) { RoundTrip(s, g_driverd); }},
         {"SimModelLoad", [](benchmark::State& s) { ModelLoad(s, g_sim); }},
         {"DriverdModelLoad", [](benchmark::State& s) { ModelLoad(s, g_driverd); }}},
        kRounds, 0.3);
    PrintSummary(bench::RunAndCollect(&argc, argv));

    stack.StartStreaming(7);  // a running node follows the rate
    const auto limit = Clock::now() + std::chrono::seconds(10);
    while (!CardRunning(stack) && Clock::now() < limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    MeasureRateToNotification(stack.RunDir());
    stack.StopStreaming(7);
    g_driverd.Close();
    g_sim.Close();
    MeasureIdle(driverd.Pid());
    return 0;
}
