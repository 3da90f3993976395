#pragma once
// The fixture of the I/O-mode tests: the simulated controller on 127.0.0.2 (TCP and UDP port
// 23) and the real service with its device I/O threads, in the test's private network, with
// the streams and paced transfers of those modes.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/EventCodes.h"
#include "common/EventPacket.h"
#include "common/ResultCodes.h"
#include "support/service/ServiceFixture.h"

namespace devicemodes {

using namespace ctlsim;
using binclient::Event;
using binclient::Reply;
using simservice::kTcpDevice;
using simservice::kUdpDevice;
using namespace tervo;

constexpr int kEventWaitMs = 15000;
constexpr std::size_t kBlockSize = 450;
constexpr const char kNotAvailable[] = "Requested IO operation not available";

class DeviceModesTest : public simservice::EthernetServiceTest
{
protected:
    void SetBehaviour(std::uint32_t splitBytes, std::uint32_t gapMs)
    {
        SimBehaviour behaviour = controller.GetBehaviour();
        behaviour.SplitReplyBytes = splitBytes;
        behaviour.SplitGapMs = gapMs;
        controller.SetBehaviour(behaviour);
    }

    // The whole answer of a delay-mode request: partial replies (-595) up to the final one.
    static Reply ReadStream(binclient::BinaryClient& client, int& partials)
    {
        Reply whole;
        partials = 0;
        for (;;) {
            Reply part = client.ReadPacket();
            if (!part.Received) return whole;
            whole.Data += part.Data;
            whole.Header = part.Header;
            whole.Error = part.Error;
            whole.Received = true;
            if (part.Error != MORE_DATA) return whole;
            ++partials;
        }
    }

    // Writes a program through the update mode, block by block, each paced by its status.
    void DownloadProgram(binclient::BinaryClient& client, const std::string& program)
    {
        const Reply open = client.Data("DL\r", IO_UPDATE, 10);
        ASSERT_TRUE(open.Received);
        ASSERT_EQ(open.Error, 0) << open.Data;
        Event status;
        ASSERT_TRUE(client.WaitEvent(EVT_IO_STATUS, status, kEventWaitMs));
        std::uint32_t written = 3;
        std::uint16_t steps = 1;
        for (std::size_t at = 0; at < program.size(); at += kBlockSize) {
            const std::string block = program.substr(at, kBlockSize);
            const Reply reply = client.Data(block, IO_UPDATE, 10);
            ASSERT_EQ(reply.Error, 0) << reply.Data;
            ASSERT_TRUE(client.WaitEvent(EVT_IO_STATUS, status, kEventWaitMs));
            IoStatusData data;
            ASSERT_TRUE(ReadIoStatusData(reinterpret_cast<const std::uint8_t*>(status.Data.data()),
                                         status.Data.size(), data));
            written += static_cast<std::uint32_t>(block.size());
            ++steps;
            EXPECT_EQ(data.Result, 0);
            EXPECT_EQ(data.RequestsDone, steps);
            EXPECT_EQ(data.BytesWritten, written);
            EXPECT_EQ(data.Trailer, kIoStatusTrailer);
        }
        const Reply end = client.Data("\\", IO_NORMAL, 5000);
        EXPECT_EQ(end.Error, 0);
        EXPECT_EQ(end.Data, ":");
    }
};

inline std::string ProgramOfSize(std::size_t bytes)
{
    std::string program;
    for (int line = 0; program.size() < bytes; ++line)
        program +=
            "#L" + std::to_string(line) + ";MG \"step " + std::to_string(line) + "\";WT 10\r";
    return program;
}

inline std::string Listing(const std::string& program)
{
    std::string listing;
    for (char c : program)
        listing += c == '\r' ? std::string("\r\n") : std::string(1, c);
    return listing;
}

}  // namespace devicemodes
