// The pass-through (TEXT) mode of a session.

#include "client/ClientModeText.h"

#include "client/AttachedConnection.h"
#include "client/CClient.h"
#include "client/ClientModes.h"
#include "client/ClientModeServer.h"
#include "client/ClientThreads.h"
#include "client/PendingReplies.h"
#include "common/ProtocolCodes.h"
#include "common/ResultCodes.h"
#include "core/BoundedFormat.h"
#include "device/CDBConnection.h"

using namespace tervo;

namespace {
constexpr std::uint8_t kEscapeCharacter = '+';
}

TextEscapeScan ScanTextEscape(const std::uint8_t* data, int size, int& plusCount)
{
    TextEscapeScan scan;
    for (int position = 0; position < size; ++position) {
        if (data[position] == kEscapeCharacter) {
            if (++plusCount == kEscapePlusCount) {
                plusCount = 0;
                scan.Escape = true;
                return scan;
            }
            continue;
        }
        // A run longer than this read's part of it began in earlier reads, whose '+' were
        // held back: they turn out to be typed text.
        if (plusCount > position) scan.HeldEarlier = plusCount - position;
        plusCount = 0;
    }
    const int heldHere = plusCount < size ? plusCount : size;
    scan.Forward = size - heldHere;
    return scan;
}

namespace {

constexpr char kEscapeAnswer[] =
    "\r\nESC key detected... discard input buffer and switch to Server Mode. \r\nHit Enter to "
    "continue...";
constexpr char kNotConnected[] = "not connected";
constexpr char kLineEnd[] = "\r\n";
constexpr std::uint8_t kHeldPlus = '+';

DataHeader MakeForwardHeader(std::uint8_t ioMode, int size)
{
    DataHeader header{};
    header.Cmd = CMD_DATA;
    header.Type = TYPE_NONE;
    header.IoMode = ioMode;
    header.DataSize = static_cast<std::uint16_t>(size);
    return header;
}

// Queues the held-back '+' characters and then the data on the device connection, holding
// the registry's lock so that the connection stays while it is used. False when the session
// names no connection; posted is then untouched.
bool QueueTyped(CClient& session, int heldEarlier, const std::uint8_t* data, int size,
                std::uint8_t ioMode, TervoError& posted)
{
    const AttachedConnection attached(session);
    if (!attached) return false;
    RequesterInfo requester;
    session.GetRequesterInfo(requester);
    return attached.Registry().UseConnection(attached.Name(), [&](CConnection& device) {
        const DataHeader plusHeader = MakeForwardHeader(IO_UNBUFFERED, 1);
        for (int i = 0; i < heldEarlier; ++i) {
            if (device.Requests.PostData(requester, plusHeader, &kHeldPlus, 1, RESULT_OK) !=
                RESULT_OK)
                break;
        }
        posted = device.Requests.PostData(requester, MakeForwardHeader(ioMode, size), data,
                                          static_cast<std::uint32_t>(size), RESULT_OK);
    });
}

}  // namespace

TervoError ProcClientModeText(CClient& session)
{
    ProcPendingReplies(session);
    CTcpCore* socket = session.Socket();
    if (socket == nullptr) return ERR_CLOSED;
    std::uint8_t bytes[kTextReadSize];
    const TervoError read =
        socket->Recv(bytes, sizeof bytes, kTextReadTimeoutMs, nullptr, 0, nullptr);
    if (read == ERR_TIMEOUT || read == 0) return RESULT_OK;
    if (read < 0) return read;

    const TextEscapeScan scan = ScanTextEscape(bytes, read, session.PlusCount);
    const char* answer = nullptr;
    TervoError posted = RESULT_OK;
    bool attached;
    if (scan.Escape) {
        // The empty request in normal mode ends the device's unbuffered mode.
        answer = kEscapeAnswer;
        session.SwitchIoMode(SESSION_SERVER);
        attached = QueueTyped(session, 0, nullptr, 0, IO_NORMAL, posted);
    } else {
        if (scan.Forward == 0 && scan.HeldEarlier == 0) return RESULT_OK;
        attached =
            QueueTyped(session, scan.HeldEarlier, bytes, scan.Forward, IO_UNBUFFERED, posted);
    }
    const Format450 failure("Device error %i", posted);
    if (!attached)
        answer = kNotConnected;
    else if (posted != RESULT_OK)
        answer = failure;
    if (answer != nullptr) session.SendTextReply(Format450("%s%s", answer, kLineEnd), false);
    // A full device queue refuses this input only; the session goes on.
    if (!attached || posted == ERR_SERVER_BUSY) return RESULT_OK;
    return posted;
}
