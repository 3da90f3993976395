#pragma once
// The real service in-process with a device-name folder of the test's own, for the serial and
// PCI links: TERVO_DEVICE_DIR names a fresh temporary folder for the whole test, the service's
// I/O threads run the real device procedure, and a person's text session or a binary client
// talks to it on port 8000.

#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

#include <gtest/gtest.h>

#include "BinaryClient.h"
#include "DeviceInfoRecord.h"
#include "DeviceIoThread.h"
#include "DeviceNameDirectory.h"
#include "PrivateNetwork.h"
#include "ProtocolCodes.h"
#include "ServiceGlobals.h"
#include "TervoSrv.h"

namespace locallink {

namespace fs = std::filesystem;

// A connect of an answering controller takes about a second; allow plenty.
constexpr int kAnswerWaitMs = 10000;
constexpr char kPrompt[] = "] ";

// A person at a terminal on port 8000: types lines, reads what comes back.
class TextSession {
public:
    TextSession()
    {
        fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address = binclient::LoopbackAddress("127.0.0.1", tervo::CLIENT_TCP_PORT);
        connected_ = connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    ~TextSession() { close(fd_); }
    TextSession(const TextSession&) = delete;
    TextSession& operator=(const TextSession&) = delete;

    bool Connected() const { return connected_; }
    void Type(const std::string& text) { send(fd_, text.data(), text.size(), MSG_NOSIGNAL); }
    // Everything received until `text` has come (inclusive), or what came before the time-out.
    std::string ReadUntil(const std::string& text, int timeoutMs = kAnswerWaitMs)
    {
        binclient::WaitFor(
            [&] {
                char buffer[1024];
                while (binclient::WaitReadable(fd_, 10)) {
                    const ssize_t got = recv(fd_, buffer, sizeof buffer, 0);
                    if (got <= 0) break;
                    pending_.append(buffer, static_cast<std::size_t>(got));
                }
                return pending_.find(text) != std::string::npos;
            },
            timeoutMs);
        const std::size_t at = pending_.find(text);
        if (at == std::string::npos) return pending_;
        std::string read = pending_.substr(0, at + text.size());
        pending_.erase(0, at + text.size());
        return read;
    }

private:
    int fd_ = -1;
    bool connected_ = false;
    std::string pending_;
};

// The decoded record of an INFO DEVICE answer or an EVT_DEVICE_FOUND event.
inline bool DecodeDevice(const std::string& data, tervo::DeviceInfoFields& fields)
{
    return tervo::DecodeDeviceInfo(reinterpret_cast<const std::uint8_t*>(data.data()),
                                   static_cast<int>(data.size()), fields);
}

class LocalLinkFixture : public testing::Test {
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
        ASSERT_EQ(StartTervoService(), 0);
        started_ = true;
        Globals()->ConnectionRegistry().SetIoThreadProcedure(ProcController);
    }
    void StopService()
    {
        if (!started_) return;
        started_ = false;
        StopTervoService();
        EXPECT_TRUE(WaitForDeviceThreads(10000));
    }

    // A registered binary client, attached to the device when a connection string is given.
    std::unique_ptr<binclient::BinaryClient> Client(const std::string& connection = "")
    {
        auto client = std::make_unique<binclient::BinaryClient>();
        EXPECT_TRUE(client->Open());
        if (!connection.empty()) {
            const binclient::Reply reply = client->Connect(connection);
            EXPECT_TRUE(reply.Received);
            EXPECT_EQ(reply.Error, 0) << reply.Data;
        }
        return client;
    }

    // INFO DEVICE of the client's own connection.
    bool DeviceInfo(binclient::BinaryClient& client, tervo::DeviceInfoFields& fields)
    {
        const binclient::Reply reply =
            client.Request(tervo::CMD_INFO, tervo::TYPE_DEVICE, tervo::IO_SERVER_REQUEST, 0, "");
        return reply.Received && reply.Error == 0 && DecodeDevice(reply.Data, fields);
    }

    bool NoConnectionLeft()
    {
        return binclient::WaitFor([] { return Globals()->ConnectionRegistry().GetConnectionCount() == 0; },
                                  kAnswerWaitMs);
    }

    fs::path folder;  // the device-name folder of this test

private:
    bool started_ = false;
};

}  // namespace locallink
