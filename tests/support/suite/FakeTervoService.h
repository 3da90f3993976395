#pragma once
// A scripted stand-in for the service, for the client's tests: a TCP listener that takes the
// "binary\r" handshake and answers each request as a script says (split, delayed, with a wrong
// sequence id, or by closing the connection), and a UDP socket in the role of the service's
// event port that receives the registration and sends event datagrams. It runs on ephemeral
// loopback ports in a thread of its own, so tests run in parallel and the blocking client calls
// of the test thread have someone to talk to.

#include <QByteArray>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include <netinet/in.h>

#include "common/EventPacket.h"
#include "common/TervoProtocol.h"
#include "common/TervoTypes.h"

namespace testsupport {

struct FakeRequest {
    tervo::PacketPreamble Preamble{};
    tervo::DataHeader Header{};
    QByteArray Data;
};

// What the fake does with one request: send each piece after its delay, then maybe close.
struct FakeAnswer {
    struct Piece {
        QByteArray Bytes;
        int DelayMs = 0;
    };
    std::vector<Piece> Pieces;
    bool CloseAfter = false;

    FakeAnswer& Then(const QByteArray& bytes, int delayMs = 0);
    static FakeAnswer None() { return FakeAnswer(); }
    static FakeAnswer Close();
};

class FakeTervoService
{
public:
    using Handler = std::function<FakeAnswer(const FakeRequest&)>;
    static constexpr TervoId kDefaultClientId = 2001;

    FakeTervoService();
    ~FakeTervoService();
    FakeTervoService(const FakeTervoService&) = delete;
    FakeTervoService& operator=(const FakeTervoService&) = delete;

    std::uint16_t TcpPort() const { return m_tcpPort; }
    std::uint16_t EventPort() const { return m_eventPort; }

    // How requests are answered; the default answers INFO ID with a client record for
    // kDefaultClientId and everything else with result 0 and the data ":".
    void SetHandler(Handler handler);
    // The result the handshake packet carries (0 by default).
    void SetHandshakeResult(TervoError result) { m_handshakeResult = result; }

    // Everything the client wrote, handshake included, and the requests decoded from it.
    QByteArray Received() const;
    std::vector<FakeRequest> Requests() const;
    bool WaitForRequests(std::size_t count, int timeoutMs) const;
    // Ends the client's connection from the service's side.
    void CloseConnection();

    // The registration datagrams received at the event port.
    std::vector<QByteArray> Registrations() const;
    bool WaitForRegistration(int timeoutMs) const;
    // Sends an event datagram from the event port to the registered client.
    void SendEvent(TervoEvent event, TervoId sender, TervoError error, const QByteArray& data);
    // Sends raw bytes to the registered client, from the event port or from another port.
    void SendDatagram(const QByteArray& datagram, bool fromEventPort = true);

    // Packet builders.
    static QByteArray ReplyPacket(const tervo::DataHeader& request, TervoError result,
                                  const QByteArray& data);
    static QByteArray ShortPacket(TervoError result);
    static QByteArray EventDatagram(TervoEvent event, TervoId sender, TervoError error,
                                    const QByteArray& data);
    static QByteArray ClientInfoPayload(TervoId id, std::uint16_t connectionId = 0,
                                        const char* connection = "");
    // The default answer to one request.
    static FakeAnswer DefaultAnswer(const FakeRequest& request);

private:
    void Run();
    void AcceptClient();
    void ReadClient();
    void ReadEventPort();
    void Answer(const FakeRequest& request);
    void SendToClient(const QByteArray& bytes);
    void CloseClient();

    int m_listenFd = -1;
    int m_eventFd = -1;
    int m_foreignFd = -1;
    int m_clientFd = -1;
    int m_wakeFds[2] = {-1, -1};
    std::uint16_t m_tcpPort = 0;
    std::uint16_t m_eventPort = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<TervoError> m_handshakeResult{0};
    std::atomic<bool> m_closeRequested{false};

    mutable std::mutex m_lock;  // guards everything below
    mutable std::condition_variable m_changed;
    Handler m_handler;
    QByteArray m_received;
    QByteArray m_pending;  // bytes of the current connection not yet decoded
    bool m_handshakeDone = false;
    std::vector<FakeRequest> m_requests;
    std::vector<QByteArray> m_registrations;
    sockaddr_in m_clientEventAddress{};
    bool m_haveClientEventAddress = false;

    std::thread m_thread;
};

}  // namespace testsupport
