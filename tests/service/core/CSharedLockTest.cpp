/*
 * Checks CSharedLock with real threads: shared holds coexist, the exclusive owner may also take a
 * shared hold, a waiting writer holds back later readers, and exclusive holds keep paired data
 * consistent. Two of the tests drive Holder threads, which take the lock through a guard, raise a
 * flag and wait on an event, so the test decides who enters and leaves when. Being let in is
 * checked by polling with a long limit; being kept out is checked by a short sleep and a look at
 * the flag.
 */
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/CSharedLock.h"
#include "platform/ManualResetEvent.h"
#include "support/WaitFor.h"

namespace {

constexpr auto kGenerousWait = std::chrono::seconds(10);
// Long enough for a thread that is wrongly let through to get through.
constexpr auto kSettle = std::chrono::milliseconds(50);

bool WaitUntil(const std::function<bool()>& condition)
{
    return testsupport::WaitFor(condition,
                                static_cast<int>(std::chrono::milliseconds(kGenerousWait).count()));
}

// A thread that takes the lock one way, says so, and holds it until released.
class Holder
{
public:
    Holder(CSharedLock& lock, bool exclusive) : lock_(lock), exclusive_(exclusive)
    {
        // Started in the constructor body, when the members that Run uses are all initialised.
        thread_ = std::thread([this] { Run(); });
    }
    bool Inside() const { return inside_.load(); }
    void Release() { release_.Set(); }
    void Join() { thread_.join(); }

private:
    void Run()
    {
        if (exclusive_) {
            SharedWriteGuard hold(lock_);
            HoldUntilReleased();
        } else {
            SharedReadGuard hold(lock_);
            HoldUntilReleased();
        }
    }
    void HoldUntilReleased()
    {
        // Set after the guard is constructed and cleared before it is destroyed, so a true
        // Inside() means that the lock is held.
        inside_ = true;
        release_.Wait(platform::kWaitForever);
        inside_ = false;
    }

    CSharedLock& lock_;
    const bool exclusive_;
    std::atomic<bool> inside_{false};
    platform::ManualResetEvent release_;
    std::thread thread_;
};

// Owns the holders of one test; releases all of them before joining any, so that a failed
// check never leaves a holder blocked behind another.
class Holders
{
public:
    explicit Holders(CSharedLock& lock) : lock_(lock) {}
    ~Holders()
    {
        for (auto& holder : holders_)
            holder->Release();
        for (auto& holder : holders_)
            holder->Join();
    }
    Holder& Reader() { return Start(false); }
    Holder& Writer() { return Start(true); }

private:
    Holder& Start(bool exclusive)
    {
        // Held by pointer, since callers keep references that must survive growth of the vector,
        // and a Holder with its atomic member cannot be moved.
        holders_.push_back(std::make_unique<Holder>(lock_, exclusive));
        return *holders_.back();
    }

    CSharedLock& lock_;
    std::vector<std::unique_ptr<Holder>> holders_;
};

}  // namespace

TEST(CSharedLock, ManyReadersHoldItTogether)
{
    constexpr int kReaders = 8;
    CSharedLock lock;
    std::atomic<int> inside{0};
    std::atomic<int> sawAll{0};
    std::vector<std::thread> readers;
    for (int i = 0; i < kReaders; ++i) {
        readers.emplace_back([&] {
            SharedReadGuard hold(lock);
            ++inside;
            // Each reader keeps its hold while it waits for the others. inside never goes down, so
            // if readers were let in one at a time, seven would time out and only the eighth would
            // see 8, leaving sawAll at 1.
            if (WaitUntil([&] { return inside.load() == kReaders; })) ++sawAll;
        });
    }
    for (auto& reader : readers)
        reader.join();
    EXPECT_EQ(sawAll.load(), kReaders) << "every reader was inside at the same time";
    EXPECT_EQ(lock.ReaderCount(), 0);
}

TEST(CSharedLock, OwnerReentersAsReaderWhileOthersWait)
{
    CSharedLock lock;
    lock.LockExclusive();
    lock.LockShared();  // would never return if the owner were treated as a stranger
    EXPECT_EQ(lock.ReaderCount(), 1);

    Holders holders(lock);
    Holder& other = holders.Reader();
    std::this_thread::sleep_for(kSettle);
    EXPECT_FALSE(other.Inside()) << "another thread still waits for the exclusive owner";

    lock.UnlockShared();
    lock.UnlockExclusive();
    EXPECT_TRUE(WaitUntil([&] { return other.Inside(); }));
}

TEST(CSharedLock, WriterWaitsForReadersAndArrivingReadersWaitForWriter)
{
    CSharedLock lock;
    Holders holders(lock);
    Holder& first = holders.Reader();
    Holder& second = holders.Reader();
    ASSERT_TRUE(WaitUntil([&] { return first.Inside() && second.Inside(); }));

    Holder& writer = holders.Writer();
    // This turns true while both readers are still inside, so it reports the writer's claim, not
    // its entry. Without this wait the late reader could arrive before the writer and rightly be
    // let in.
    ASSERT_TRUE(WaitUntil([&] { return lock.IsExclusiveTaken(); }));
    Holder& late = holders.Reader();
    std::this_thread::sleep_for(kSettle);
    EXPECT_FALSE(writer.Inside()) << "two readers still inside";
    EXPECT_FALSE(late.Inside()) << "a reader arriving after the writer waits for it";

    first.Release();
    std::this_thread::sleep_for(kSettle);
    EXPECT_FALSE(writer.Inside()) << "one reader still inside";

    second.Release();
    ASSERT_TRUE(WaitUntil([&] { return writer.Inside(); })) << "the last reader wakes the writer";
    std::this_thread::sleep_for(kSettle);
    EXPECT_FALSE(late.Inside());

    writer.Release();
    EXPECT_TRUE(WaitUntil([&] { return late.Inside(); }));
}

TEST(CSharedLock, WritersExcludeEachOtherAndReaders)
{
    constexpr int kRounds = 2000;
    CSharedLock lock;
    long left = 0;  // written only together, under the exclusive lock
    long right = 0;
    std::atomic<bool> torn{false};
    auto write = [&] {
        for (int i = 0; i < kRounds; ++i) {
            SharedWriteGuard hold(lock);
            ++left;
            ++right;
        }
    };
    auto read = [&] {
        for (int i = 0; i < kRounds; ++i) {
            SharedReadGuard hold(lock);
            // Reading between the two increments would show left one ahead, such as 5 against 4.
            if (left != right) torn = true;
        }
    };
    std::vector<std::thread> threads;
    threads.emplace_back(write);
    threads.emplace_back(write);
    threads.emplace_back(read);
    threads.emplace_back(read);
    for (auto& thread : threads)
        thread.join();
    EXPECT_FALSE(torn.load());
    // Two writers of 2000 rounds each give 4000; overlapping writers could lose increments.
    EXPECT_EQ(left, 2 * kRounds);
}
