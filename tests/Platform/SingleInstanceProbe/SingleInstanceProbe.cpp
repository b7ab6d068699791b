// A program that starts as the single instance of its session would: the first start
// prints each command line handed over to it, a later one hands over its own. Tests
// start several and read what each prints, one line per step:
//   "first" / "second" / "failed"           the decision of Start
//   "got <command line>"                     a delivery to the first
//   "delivered" / "became-first" / "hand-over-failed"   how a hand-over ended
// The first ends after SINGLE_INSTANCE_PROBE_DELIVERIES deliveries (1 when unset) and
// sets its receiver only once the file SINGLE_INSTANCE_PROBE_GATE exists, when that is
// set. Every wait is bounded; a probe that runs out of time exits with 3.
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>

#include "Platform/Process.h"
#include "Platform/SingleInstance.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kLockName = "SingleInstanceProbePrevent";
constexpr auto kLifetime = std::chrono::seconds(30);
constexpr uint32_t kHandOverMs = 15'000;

void Say(const std::string& line)
{
    std::string text = line + "\n";
    (void)!::write(STDOUT_FILENO, text.data(), text.size());
}

int RunFirst(Platform::SingleInstance& single, Clock::time_point deadline)
{
    const char* deliveriesText = std::getenv("SINGLE_INSTANCE_PROBE_DELIVERIES");
    const int wanted = deliveriesText != nullptr ? std::atoi(deliveriesText) : 1;
    if (const char* gate = std::getenv("SINGLE_INSTANCE_PROBE_GATE")) {
        while (::access(gate, F_OK) != 0) {
            if (Clock::now() >= deadline)
                return 3;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    std::mutex lock;
    std::condition_variable changed;
    int delivered = 0;
    single.SetReceiver([&](std::string text, std::function<void()> handled) {
        Say("got " + text);
        handled();
        std::lock_guard guard(lock);
        ++delivered;
        changed.notify_all();
    });
    std::unique_lock guard(lock);
    const bool done = changed.wait_until(guard, deadline, [&] { return delivered >= wanted; });
    guard.unlock();
    single.Stop();
    return done ? 0 : 3;
}

} // namespace

int main()
{
    const auto deadline = Clock::now() + kLifetime;
    Platform::SingleInstance single;
    switch (single.Start(kLockName)) {
    case Platform::InstanceRole::First: Say("first"); return RunFirst(single, deadline);
    case Platform::InstanceRole::Failed: Say("failed"); return 2;
    case Platform::InstanceRole::Second: Say("second"); break;
    }
    switch (single.HandOver(Platform::CurrentCommandLine(), kHandOverMs)) {
    case Platform::SingleInstance::HandOverResult::Delivered: Say("delivered"); return 0;
    case Platform::SingleInstance::HandOverResult::BecameFirst: Say("became-first"); return RunFirst(single, deadline);
    case Platform::SingleInstance::HandOverResult::Failed: break;
    }
    Say("hand-over-failed");
    return 4;
}
