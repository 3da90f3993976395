/*
 * Runs one background thread that polls a TCP listener, a UDP event socket, a wake pipe and at
 * most one client. A client's bytes pass the handshake, are cut into packets, recorded, and handed
 * to the handler, whose answer is sent back piece by piece. Tests read the records under m_lock
 * and wait on m_changed. While the thread runs, it alone uses the client descriptor, so a test
 * asks for a close through a flag and the pipe. Events go to the address that last sent a datagram
 * to the event socket.
 */
#include "support/suite/FakeTervoService.h"

#include <cstring>

#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "common/ClientInfoRecord.h"
#include "common/ProtocolCodes.h"

using namespace tervo;

namespace testsupport {

namespace {

constexpr int kPollMs = 50;
const QByteArray kHandshakeRequest = QByteArrayLiteral("binary\r");
// The length is given so that the NUL written in the literal counts: 23 characters of text, CR, LF
// and NUL make 26.
const QByteArray kHandshakeText("Switched to Binary Mode\r\n\0", 26);

// Binding to port 0 lets the system pick a free port, which is read back into port in host byte
// order.
int BoundSocket(int type, std::uint16_t& port)
{
    const int fd = ::socket(AF_INET, type | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
    return fd;
}

// Resetting to -1 makes a second call harmless and marks the descriptor as absent.
void CloseFd(int& fd)
{
    if (fd >= 0) ::close(fd);
    fd = -1;
}

}  // namespace

FakeAnswer& FakeAnswer::Then(const QByteArray& bytes, int delayMs)
{
    // The delay runs before its own piece: Then(a).Then(b, 50) sends a at once and b 50 ms later.
    Pieces.push_back(Piece{bytes, delayMs});
    return *this;
}

// Has no pieces, so the connection closes without a reply.
FakeAnswer FakeAnswer::Close()
{
    FakeAnswer answer;
    answer.CloseAfter = true;
    return answer;
}

FakeTervoService::FakeTervoService()
{
    m_listenFd = BoundSocket(SOCK_STREAM, m_tcpPort);
    ::listen(m_listenFd, 4);
    m_eventFd = BoundSocket(SOCK_DGRAM, m_eventPort);
    std::uint16_t foreignPort = 0;
    // Gives SendDatagram a sender port other than the event port, to show a client datagrams from
    // a stranger.
    m_foreignFd = BoundSocket(SOCK_DGRAM, foreignPort);
    // Without a pipe, poll skips the -1 entry and the flags are noticed when its kPollMs timeout
    // ends.
    if (::pipe2(m_wakeFds, O_CLOEXEC) != 0) m_wakeFds[0] = m_wakeFds[1] = -1;
    m_handler = &FakeTervoService::DefaultAnswer;
    // Started last, since Run uses the sockets, the pipe and the handler at once.
    m_thread = std::thread([this] { Run(); });
}

FakeTervoService::~FakeTervoService()
{
    m_stop = true;
    if (m_wakeFds[1] >= 0) (void)::write(m_wakeFds[1], "x", 1);
    // The thread must be gone before the descriptors it polls are closed.
    m_thread.join();
    CloseFd(m_clientFd);
    CloseFd(m_listenFd);
    CloseFd(m_eventFd);
    CloseFd(m_foreignFd);
    CloseFd(m_wakeFds[0]);
    CloseFd(m_wakeFds[1]);
}

void FakeTervoService::SetHandler(Handler handler)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_handler = std::move(handler);
}

QByteArray FakeTervoService::Received() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_received;
}

std::vector<FakeRequest> FakeTervoService::Requests() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_requests;
}

bool FakeTervoService::WaitForRequests(std::size_t count, int timeoutMs) const
{
    std::unique_lock<std::mutex> lock(m_lock);
    // Counts all requests since construction, across connections, so those that arrived before
    // this call satisfy it too.
    return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                              [&] { return m_requests.size() >= count; });
}

std::vector<QByteArray> FakeTervoService::Registrations() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_registrations;
}

bool FakeTervoService::WaitForRegistration(int timeoutMs) const
{
    std::unique_lock<std::mutex> lock(m_lock);
    return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                              [&] { return !m_registrations.empty(); });
}

void FakeTervoService::CloseConnection()
{
    // Returns before the connection is closed; the service thread does that on its next round.
    m_closeRequested = true;
    if (m_wakeFds[1] >= 0) (void)::write(m_wakeFds[1], "c", 1);
}

void FakeTervoService::SendEvent(TervoEvent event, TervoId sender, TervoError error,
                                 const QByteArray& data)
{
    SendDatagram(EventDatagram(event, sender, error, data), true);
}

void FakeTervoService::SendDatagram(const QByteArray& datagram, bool fromEventPort)
{
    sockaddr_in target{};
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // Until a client has registered there is no address, and the datagram is dropped.
        if (!m_haveClientEventAddress) return;
        target = m_clientEventAddress;
    }
    ::sendto(fromEventPort ? m_eventFd : m_foreignFd, datagram.constData(),
             static_cast<std::size_t>(datagram.size()), 0, reinterpret_cast<sockaddr*>(&target),
             sizeof target);
}

QByteArray FakeTervoService::ReplyPacket(const DataHeader& request, TervoError result,
                                         const QByteArray& data)
{
    QByteArray packet(int(kPacketHeaderSize), '\0');
    auto* bytes = reinterpret_cast<std::uint8_t*>(packet.data());
    WritePreamble(MakePreamble(PKT_DATA, result), bytes);
    // The request's header is echoed with just the size replaced, so the client can match the
    // reply to its request; ":" gives size 1.
    DataHeader header = request;
    header.DataSize = static_cast<std::uint16_t>(data.size());
    WriteDataHeader(header, bytes + kPreambleSize);
    return packet + data;
}

QByteArray FakeTervoService::ShortPacket(TervoError result)
{
    QByteArray packet(int(kPreambleSize), '\0');
    WritePreamble(MakePreamble(PKT_SHORT, result), reinterpret_cast<std::uint8_t*>(packet.data()));
    return packet;
}

QByteArray FakeTervoService::EventDatagram(TervoEvent event, TervoId sender, TervoError error,
                                           const QByteArray& data)
{
    QByteArray datagram(int(kEventHeaderSize), '\0');
    WriteEventHeader(MakeEventPacket(event, error, sender, static_cast<std::uint16_t>(data.size())),
                     reinterpret_cast<std::uint8_t*>(datagram.data()));
    return datagram + data;
}

QByteArray FakeTervoService::ClientInfoPayload(TervoId id, std::uint16_t connectionId,
                                               const char* connection)
{
    ClientInfoFields fields;
    fields.Id = id;
    SetText(fields.Address, "cln:tcp:127.0.0.1:50000");
    fields.Kind = 16;
    fields.Transport = 2;
    fields.ConnectionId = connectionId;
    SetText(fields.Connection, connection);
    QByteArray buffer(kClientInfoBufferSize, '\0');
    const int length =
        EncodeClientInfo(reinterpret_cast<std::uint8_t*>(buffer.data()), buffer.size(), fields);
    // A negative length means the encoding failed and gives an empty payload.
    buffer.truncate(length < 0 ? 0 : length);
    return buffer;
}

FakeAnswer FakeTervoService::DefaultAnswer(const FakeRequest& request)
{
    if (request.Header.Cmd == CMD_INFO && request.Header.Type == TYPE_ID)
        return FakeAnswer().Then(
            ReplyPacket(request.Header, 0, ClientInfoPayload(kDefaultClientId)));
    return FakeAnswer().Then(ReplyPacket(request.Header, 0, QByteArrayLiteral(":")));
}

void FakeTervoService::Run()
{
    while (!m_stop) {
        pollfd fds[4] = {{m_listenFd, POLLIN, 0},
                         {m_eventFd, POLLIN, 0},
                         {m_wakeFds[0], POLLIN, 0},
                         {m_clientFd, POLLIN, 0}};
        // The client comes last in the array so that it can be left out. The count also records
        // whether it was polled: a client accepted in this round is first read in the next.
        const nfds_t count = m_clientFd >= 0 ? 4 : 3;
        if (::poll(fds, count, kPollMs) < 0) continue;
        if (fds[2].revents & POLLIN) {
            char drain[16];
            (void)::read(m_wakeFds[0], drain, sizeof drain);
        }
        // Done before accepting, so the request hits the current client and not one still waiting
        // to connect. The exchange merges several requests into one close.
        if (m_closeRequested.exchange(false)) CloseClient();
        if (fds[0].revents & POLLIN) AcceptClient();
        if (fds[1].revents & POLLIN) ReadEventPort();
        if (count == 4 && m_clientFd >= 0 && (fds[3].revents & (POLLIN | POLLHUP | POLLERR)))
            ReadClient();
    }
}

void FakeTervoService::AcceptClient()
{
    const int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) return;
    // A new client replaces the old one. Unparsed bytes and the handshake start afresh, while the
    // received bytes and recorded requests carry on.
    CloseClient();
    m_clientFd = fd;
    std::lock_guard<std::mutex> lock(m_lock);
    m_pending.clear();
    m_handshakeDone = false;
}

void FakeTervoService::CloseClient()
{
    CloseFd(m_clientFd);
}

void FakeTervoService::ReadEventPort()
{
    char buffer[kMaxEventDatagram];
    sockaddr_in from{};
    socklen_t length = sizeof from;
    const ssize_t size = ::recvfrom(m_eventFd, buffer, sizeof buffer, 0,
                                    reinterpret_cast<sockaddr*>(&from), &length);
    if (size < 0) return;
    std::lock_guard<std::mutex> lock(m_lock);
    m_registrations.emplace_back(buffer, static_cast<int>(size));
    m_clientEventAddress = from;
    m_haveClientEventAddress = true;
    m_changed.notify_all();
}

void FakeTervoService::ReadClient()
{
    char buffer[8192];
    const ssize_t size = ::recv(m_clientFd, buffer, sizeof buffer, 0);
    if (size <= 0) {
        CloseClient();
        return;
    }
    std::vector<FakeRequest> complete;
    bool answerHandshake = false;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_received.append(buffer, static_cast<int>(size));
        m_pending.append(buffer, static_cast<int>(size));
        // The handshake is taken by length, so it may arrive in parts. Received() keeps its bytes
        // for a test to compare.
        if (!m_handshakeDone && m_pending.size() >= kHandshakeRequest.size()) {
            m_pending.remove(0, kHandshakeRequest.size());
            m_handshakeDone = true;
            answerHandshake = true;
        }
        // TCP keeps no packet boundaries: one read may bring several packets or part of one. An
        // incomplete packet stays in m_pending until later reads complete it.
        while (m_handshakeDone && m_pending.size() >= int(kPacketHeaderSize)) {
            FakeRequest request;
            const auto* bytes = reinterpret_cast<const std::uint8_t*>(m_pending.constData());
            ReadPreamble(bytes, kPreambleSize, request.Preamble);
            ReadDataHeader(bytes + kPreambleSize, kDataHeaderSize, request.Header);
            const int total = int(kPacketHeaderSize) + request.Header.DataSize;
            if (m_pending.size() < total) break;
            request.Data = m_pending.mid(int(kPacketHeaderSize), request.Header.DataSize);
            // Invalidates bytes, so the header and the data are copied out before this.
            m_pending.remove(0, total);
            m_requests.push_back(request);
            // Answered after the lock is released, because Answer takes m_lock itself.
            complete.push_back(request);
        }
        m_changed.notify_all();
    }
    // Goes out before the answers to requests that came in the same read.
    if (answerHandshake) {
        DataHeader header{};
        header.Cmd = CMD_CONFIG;
        header.Type = TYPE_BINARY;
        header.IoMode = IO_SERVER_REQUEST;
        SendToClient(ReplyPacket(header, m_handshakeResult, kHandshakeText));
    }
    for (const FakeRequest& request : complete)
        Answer(request);
}

void FakeTervoService::Answer(const FakeRequest& request)
{
    Handler handler;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        handler = m_handler;
    }
    // Runs on a copy and without the lock, so a handler may call Requests() or SetHandler().
    const FakeAnswer answer = handler(request);
    for (const FakeAnswer::Piece& piece : answer.Pieces) {
        // The sleep holds up the whole service thread, so a close request or a new client waits
        // until the answer is finished.
        if (piece.DelayMs > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(piece.DelayMs));
        SendToClient(piece.Bytes);
    }
    if (answer.CloseAfter) CloseClient();
}

void FakeTervoService::SendToClient(const QByteArray& bytes)
{
    // An earlier answer of the same batch may have closed the client. MSG_NOSIGNAL keeps a
    // vanished peer from ending the test program with SIGPIPE.
    if (m_clientFd >= 0 && !bytes.isEmpty())
        (void)::send(m_clientFd, bytes.constData(), static_cast<std::size_t>(bytes.size()),
                     MSG_NOSIGNAL);
}

}  // namespace testsupport
