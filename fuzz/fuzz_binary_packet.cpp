// A binary session's request packets as they come off the socket: preamble, header and data,
// with the session's checks of version, marker and lengths, one request after the other until
// the peer has closed.

#include <cstddef>
#include <cstdint>

#include <sys/socket.h>
#include <unistd.h>

#include "client/ClientModeBinary.h"
#include "common/ResultCodes.h"
#include "net/CTcpCore.h"
#include "net/SocketHandle.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, ends) != 0) return 0;
    // The whole input is sent before the reads start: more than the pair holds is cut.
    constexpr std::size_t kMostBytes = 65536;
    const std::size_t sent = size < kMostBytes ? size : kMostBytes;
    int room = static_cast<int>(kMostBytes) * 2;
    ::setsockopt(ends[1], SOL_SOCKET, SO_SNDBUF, &room, sizeof room);
    if (sent > 0 && ::send(ends[1], data, sent, MSG_NOSIGNAL | MSG_DONTWAIT) < 0) {
        ::close(ends[0]);
        ::close(ends[1]);
        return 0;
    }
    ::close(ends[1]);

    CTcpCore socket;
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    if (socket.Attach(sockets::SocketHandle(ends[0]), &peer) != tervo::RESULT_OK) {
        ::close(ends[0]);
        return 0;
    }
    for (int requests = 0; requests < 1000; ++requests) {
        BinaryRequest request;
        const TervoError read = ReadCmdTcp(&socket, request);
        if (read == tervo::ERR_CLOSED || read == tervo::ERR_TIMEOUT) break;
    }
    return 0;
}
