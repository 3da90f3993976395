#pragma once
// What the transport tests against the simulator's serial line and PCI card share: a
// device-name folder of the test's own, a thread that polls the link's status as the
// connection's background thread does, and commands written and read back whole.

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include "common/ResultCodes.h"
#include "devicelink/DeviceNameDirectory.h"
#include "support/WaitFor.h"
#include "transport/CTransport.h"

namespace transportsim {

namespace fs = std::filesystem;

constexpr std::uint16_t kReplyWaitMs = 3000;
constexpr int kEventuallyMs = 5000;

class TransportSimFixture : public testing::Test
{
protected:
    // The folder exists before a derived fixture's members are made, so they can name it.
    explicit TransportSimFixture(const char* folderPattern) : folder(MakeFolder(folderPattern)) {}

    void SetUp() override { ASSERT_FALSE(folder.empty()) << "no temporary folder"; }
    void TearDown() override
    {
        StopPolling();
        std::error_code ignored;
        if (!folder.empty()) fs::remove_all(folder, ignored);
    }

    platform::DeviceNameDirectory Names() const
    {
        return platform::DeviceNameDirectory(folder.string());
    }

    // Polls the status until it reports one of the failures, which failure then holds.
    void StartPolling(std::function<TervoError(TransportStatus*)> readStatus,
                      std::initializer_list<TervoError> failures)
    {
        poller_ = std::thread([this, readStatus, ends = std::vector<TervoError>(failures)] {
            while (!stop_) {
                TransportStatus status;
                const TervoError result = readStatus(&status);
                for (TervoError end : ends) {
                    if (result != end) continue;
                    failure = result;
                    return;
                }
            }
        });
    }
    void StopPolling()
    {
        stop_ = true;
        if (poller_.joinable()) poller_.join();
    }

    // Writes the command and reads its reply piece by piece until it is complete.
    template <typename Transport, typename Write, typename ReadResponse>
    static std::string Exchange(Transport& transport, Write write, ReadResponse read,
                                const std::string& text)
    {
        EXPECT_EQ((transport.*write)(text.data(), static_cast<std::uint16_t>(text.size())),
                  int(text.size()));
        std::string reply;
        char buffer[512];
        std::uint16_t received = 0;
        TervoError result = tervo::ERR_NO_TERMINATOR;
        while (result == tervo::ERR_NO_TERMINATOR) {
            result = (transport.*read)(buffer, sizeof buffer, &received, kReplyWaitMs);
            reply.append(buffer, received);
        }
        EXPECT_EQ(result, tervo::RESULT_OK) << reply;
        return reply;
    }

    template <typename Take>
    static bool Eventually(Take take)
    {
        return testsupport::WaitFor(take, kEventuallyMs);
    }

    const fs::path folder;
    std::atomic<TervoError> failure{0};  // the failure that ended the polling

private:
    static fs::path MakeFolder(const char* pattern)
    {
        std::string path = (fs::temp_directory_path() / pattern).string();
        return mkdtemp(path.data()) != nullptr ? fs::path(path) : fs::path();
    }

    std::thread poller_;
    std::atomic<bool> stop_{false};
};

}  // namespace transportsim
