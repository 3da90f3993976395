// CONFIG: the session's mode (the BOOTP and IP parts live with the BOOTP server).

#include "client/CClient.h"
#include "client/commands/CommandHandlers.h"
#include "common/ProtocolCodes.h"
#include "common/ResultCodes.h"
#include "core/CTervoLogger.h"

using namespace tervo;

namespace {

struct ModeSwitch {
    std::uint8_t Mode;
    const char* Done;
    const char* Failed;
};

constexpr ModeSwitch kTextSwitch{
    SESSION_TEXT, "Switched to Text Mode... Type \"+++\" to switch to Server Mode\r\n",
    "Failed to switched to Text Mode\r\n"};
constexpr ModeSwitch kBinarySwitch{SESSION_BINARY, "Switched to Binary Mode\r\n",
                                   "Failed to switched to Binary Mode\r\n"};
constexpr ModeSwitch kServerSwitch{SESSION_SERVER, "Switched to Server Mode\r\n",
                                   "Failed to switched to Server Mode\r\n"};
constexpr char kNotConnected[] = "Not connected, please connect first\r\n";

// The answer is written after the switch, so it takes the form of the new mode: a program's
// "binary" handshake is answered with its first binary packet.
TervoError SwitchMode(CClient& session, const DataHeader& header, const ModeSwitch& change)
{
    const bool switched = session.SwitchIoMode(change.Mode);
    const char* text = switched ? change.Done : change.Failed;
    TervoLog(LOG_TRACE, session.GetId(), "ExecuteCONFIGCmd", "%s", text);
    return AnswerText(session, switched ? RESULT_OK : ERR_SERVER_FAILURE, header, text, true);
}

TervoError SwitchToText(CClient& session, const DataHeader& header)
{
    if (!session.IsAttached()) {
        TervoLog(LOG_TRACE, session.GetId(), "ExecuteCONFIGCmd", "%s", kNotConnected);
        return AnswerText(session, RESULT_OK, header, kNotConnected, true);
    }
    // A run of '+' left from an earlier pass-through must not be forwarded into this one.
    session.PlusCount = 0;
    return SwitchMode(session, header, kTextSwitch);
}

}  // namespace

TervoError ExecuteCONFIGCmd(CClient& session, const RequesterInfo& requester,
                            const DataHeader& header, const std::uint8_t* data, int size)
{
    switch (header.Type) {
    case TYPE_TEXT:
        return SwitchToText(session, header);
    case TYPE_BINARY:
        return SwitchMode(session, header, kBinarySwitch);
    case TYPE_SERVER:
        return SwitchMode(session, header, kServerSwitch);
    case TYPE_BOOTP:
        return ExecuteCONFIGBootpCmd(session, requester, header, data, size);
    case TYPE_IP:
        return ExecuteCONFIGIpCmd(session, requester, header, data, size);
    default:
        return AnswerUnsupported(session, header);
    }
}
