#pragma once
// A thread that waits for something another thread will hand over within microseconds (the
// device's response to the command just written, the device's reply to the request just
// posted) stays awake a short while before it sleeps. Sleeping and being woken on another CPU
// cost tens of microseconds each way, and the thread that hands over skips its wake-up call
// when nobody sleeps.
//
// The spin is bounded and is meant only for waits whose answer is on its way, and for the wait
// of a thread that has just served a request for the next one (a client mostly sends its
// commands one after the other): a thread with nothing in sight sleeps at once. The condition must be cheap and take no lock (an atomic
// count), or the spin would hold back the very thread it waits for. One object per hand-off
// remembers whether spinning paid there lately: where the answers keep coming later than the
// spin (a slow controller, a swamped machine), the waiter sleeps at once and only now and then
// tries a spin again, so that the spin costs no CPU where it gains nothing.

#include <atomic>
#include <chrono>
#include <cstdint>

class HandOffSpin
{
public:
    // How long a waiter stays awake at most: about one round trip to a controller on the
    // local network, beyond which a sleep costs little beside the wait itself.
    static constexpr std::chrono::microseconds kSpinTime{50};
    // How long a waiter for a client's next request stays awake at most: the client must first
    // take the reply, which costs it a wake of its own, and then send again.
    static constexpr std::chrono::microseconds kNextRequestSpinTime{100};

    HandOffSpin() = default;
    explicit HandOffSpin(std::chrono::microseconds spinTime) : spinTime_(spinTime) {}
    // Spins in a row that ended empty, after which the waiter sleeps at once...
    static constexpr std::uint32_t kMissesBeforeRest = 4;
    // ...and tries a spin again only on every this many waits.
    static constexpr std::uint32_t kRestProbeEvery = 16;

    // Tests ready() until it holds (true) or the spin time has passed (false); false at once,
    // without a spin, while spinning has not paid at this hand-off lately.
    template <typename Ready>
    bool Until(Ready ready)
    {
        if (ready()) return true;
        if (!ShouldSpin()) return false;
        const auto end = std::chrono::steady_clock::now() + spinTime_;
        do {
            Relax();
            if (ready()) {
                Paid(true);
                return true;
            }
        } while (std::chrono::steady_clock::now() < end);
        Paid(false);
        return false;
    }

private:
    bool ShouldSpin();
    void Paid(bool paid);
    // A short pause between two tests, which leaves the core's resources to its sibling.
    static void Relax();

    const std::chrono::microseconds spinTime_{kSpinTime};
    // Changed by the waiting thread only; atomic so that a second waiter is no data race.
    std::atomic<std::uint32_t> misses_{0};  // spins in a row that ended empty
    std::atomic<std::uint32_t> rested_{0};  // waits without a spin since the last probe
};
