#pragma once
// The real service in-process with a device-name folder of the test's own, for the serial and
// PCI links: TERVO_DEVICE_DIR names a fresh temporary folder for the whole test, the service's
// I/O threads run the real device procedure, and a person's text session or a binary client
// talks to it on port 8000. The checks that hold for both links are here too.

#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <string>

#include <unistd.h>

#include <gtest/gtest.h>

#include "common/EventCodes.h"
#include "devicelink/DeviceNameDirectory.h"
#include "support/service/ServiceFixture.h"
#include "sim/DataRecord.h"
#include "support/TextSession.h"

namespace locallink {

namespace fs = std::filesystem;
using binclient::BinaryClient;
using binclient::Event;
using binclient::Reply;
using simservice::DecodeDevice;
using simservice::kAnswerWaitMs;
using testsupport::TextSession;

constexpr int kEventWaitMs = 5000;
constexpr char kPrompt[] = "] ";

class LocalLinkFixture : public testing::Test
{
protected:
    // Makes the folder and names it in the environment; the service is not started yet.
    void SetUp() override
    {
        if (!testsupport::InPrivateNetwork()) return;
        std::string pattern = (fs::temp_directory_path() / "TervoDevicesXXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder = pattern;
        setenv(platform::kDeviceDirVariable, folder.c_str(), 1);
    }
    void TearDown() override
    {
        if (folder.empty()) return;
        StopService();
        unsetenv(platform::kDeviceDirVariable);
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }

    void StartService()
    {
        simservice::StartService();
        started_ = !HasFatalFailure();
    }
    void StopService()
    {
        if (!started_) return;
        started_ = false;
        simservice::StopService();
    }

    std::unique_ptr<BinaryClient> Client(const std::string& connection = "")
    {
        return simservice::OpenClient(connection);
    }
    bool DeviceInfo(BinaryClient& client, tervo::DeviceInfoFields& fields)
    {
        return simservice::DeviceInfo(client, fields);
    }
    bool NoConnectionLeft() { return simservice::NoConnectionLeft(); }

    fs::path folder;  // the device-name folder of this test

private:
    bool started_ = false;
};

// Two clients share the device: each gets its own answers, and a refused command is a "?".
inline void ExpectClientsShareTheDevice(BinaryClient& first, BinaryClient& second)
{
    EXPECT_EQ(first.Command("MG 5\r").Data, " 5\r\n:");
    EXPECT_EQ(second.Command("MG 1;MG 2\r").Data, " 1\r\n: 2\r\n:");
    const Reply refused = first.Command("XYZ\r");
    EXPECT_EQ(refused.Error, 0);
    EXPECT_EQ(refused.Data, "?");
}

// A reply longer than one read of the link, then a binary record of the layout's length
// (bytes with bit 7 set: the reply, not message text), then text read as text again.
// Returns the record.
inline Reply ExpectLongRepliesAndBinaryRecords(BinaryClient& client, std::size_t layoutBodySize)
{
    // 120 answers of 6 bytes.
    std::string commands;
    std::string answers;
    for (int i = 100; i < 220; ++i) {
        commands += (commands.empty() ? "" : ";") + std::string("MG ") + std::to_string(i);
        answers += " " + std::to_string(i) + "\r\n:";
    }
    const Reply text = client.Command(commands + "\r", 3000);
    EXPECT_EQ(text.Error, 0);
    EXPECT_EQ(text.Data, answers);

    const std::size_t expected = layoutBodySize + 5;
    const Reply record = client.Command("QR\r", 1000, tervo::IO_BINARY_REPLY);
    EXPECT_EQ(record.Error, 0);
    EXPECT_EQ(record.Data.size(), expected) << ctlsim::EscapeBytes(record.Data);
    if (!record.Data.empty()) {
        EXPECT_EQ(static_cast<std::uint8_t>(record.Data[0]), ctlsim::kRecordTag);
    }
    EXPECT_EQ(client.Command("MG 1;MG 2\r").Data, " 1\r\n: 2\r\n:");
    return record;
}

// Every client is told that the reset starts (unless `starting` is kNoStartingEvent) and that
// it is done; done carries no error.
constexpr TervoEvent kNoStartingEvent = 0;
inline void ExpectResetEvents(std::initializer_list<BinaryClient*> clients, TervoEvent starting,
                              TervoEvent done)
{
    for (BinaryClient* client : clients) {
        Event event;
        if (starting != kNoStartingEvent) {
            ASSERT_TRUE(client->WaitEvent(starting, event, kEventWaitMs));
        }
        ASSERT_TRUE(client->WaitEvent(done, event, kEventWaitMs));
        EXPECT_EQ(event.Packet.Error, 0) << event.Data;
        EXPECT_EQ(event.Data.substr(event.Data.size() - 8), "resetted") << event.Data;
    }
}

// The link went away: the client is told with the failure, its session ends, and the
// connection leaves the registry. Returns the failure.
inline TervoError ExpectConnectionEnded(BinaryClient& client)
{
    Event event;
    EXPECT_TRUE(client.WaitEvent(tervo::EVT_DEVICE_DISCONNECTED, event, kEventWaitMs));
    EXPECT_TRUE(client.ClosedByService(kEventWaitMs));
    EXPECT_TRUE(simservice::NoConnectionLeft());
    return event.Packet.Error;
}

}  // namespace locallink
