// The SERVER mode of a session: command lines typed on a plain TCP connection.

#include "client/ClientModeServer.h"

#include <cstring>

#include "client/AttachedConnection.h"
#include "client/CClient.h"
#include "client/ClientModes.h"
#include "client/ClientThreads.h"
#include "client/PendingReplies.h"
#include "common/ProtocolCodes.h"
#include "common/ResultCodes.h"
#include "core/BoundedFormat.h"
#include "core/CTervoLogger.h"
#include "core/ResultText.h"
#include "device/CDBConnection.h"

using namespace tervo;

const char kServerMenu[] =
    "\r\nServer Command Menu - all command are case insensitive\r\n"
    "  CONNECT <id> - connect to specific controller\r\n"
    "    id - Connection String of controller or index id from LIST command\r\n\r\n"
    "  DISCONNECT - disconnect from connected controller\r\n\r\n"
    "  ID - display current client and controller connection information\r\n\r\n"
    "  KILL - disconnect client from server\r\n\r\n"
    "  LIST - list possible or searchable controller locations\r\n\r\n"
    "  BOOTP <enable> - turn on/off BOOTP server to service controller without \r\n"
    "                   IP address\r\n"
    "    enable - ON or OFF (default is OFF)\r\n\r\n"
    "  CONFIG IP <id> <ip> - assign IP to controller without IP address. \r\n"
    "                        Requires BOOTP ON\r\n"
    "    id - index id from BOOTP ON command\r\n"
    "    ip - IPv4 address\r\n\r\n"
    "  TEXT - switch to text mode (all console input will forwward to controller\r\n\r\n"
    "  HELP - display this help menu\r\n\r\n";

namespace {

constexpr char kInputTooLong[] = "Input is too long and is discarded\r\n";
constexpr char kNotConnected[] = "not connected\r\n";

// The length handed to SendClientReply counts the closing NUL: the 15 characters of kNotConnected
// give 16.
int TextSize(const char* text)
{
    return static_cast<int>(std::strlen(text)) + 1;
}

// RECONNECT goes to the device side as it is: the device connection answers it.
TervoError PostReconnect(CClient& session, const DataHeader& header)
{
    const AttachedConnection attached(session);
    RequesterInfo requester;
    session.GetRequesterInfo(requester);
    const TervoError posted = !attached
                                  ? static_cast<TervoError>(ERR_CLOSED)
                                  : attached.Registry().PostRequest(attached.Name(), requester,
                                                                    header, nullptr, 0, RESULT_OK);
    // The caller then gets the result of writing the notice, so being unconnected does not in
    // itself end the session; any other negative code from the post does, through TakeTypedBytes.
    if (posted == ERR_CLOSED)
        return SendClientReply(session, RESULT_OK, &header, kNotConnected, TextSize(kNotConnected),
                               true);
    return posted;
}

// Takes the bytes of one read in order; the line lives in the session across reads.
TervoError TakeTypedBytes(CClient& session, const std::uint8_t* bytes, int count)
{
    bool discarding = false;
    for (int i = 0; i < count; ++i) {
        const std::uint8_t byte = bytes[i];
        const bool lineEnd = byte == kKeyReturn || byte == kKeyLineFeed;
        if (discarding) {
            discarding = !lineEnd;
            continue;
        }
        // Tested before the byte is looked at, so past this point InputLength is at most 448:
        // storing a character or the NUL stays within the 450 bytes of kTextLineSize.
        if (session.InputLength >= kMaxTextLineLength) {
            SendClientReply(session, RESULT_OK, nullptr, kInputTooLong, TextSize(kInputTooLong),
                            true);
            session.InputLength = 0;
            // When the byte that overflowed is itself a Return or line feed, the line is already
            // over and the next byte starts a new one; otherwise the bytes up to the next line end
            // are skipped.
            discarding = !lineEnd;
            continue;
        }
        if (byte == kKeyReturn) {
            session.InputLine[session.InputLength] = '\0';
            // Only the length is cleared, since ExecuteTextLine still reads the characters.
            // Clearing it first lets the following bytes of the same read start a new line:
            // "LIST\r\nID\r" runs LIST, drops the line feed and then runs ID.
            session.InputLength = 0;
            const TervoError result = ExecuteTextLine(session, session.InputLine);
            // A session that ends (KILL, a failed write) has nothing more to carry out.
            if (result < 0) return result;
        } else if (byte == kKeyBackspace || byte == kKeyDelete) {
            if (session.InputLength > 0) --session.InputLength;
        } else if (byte != kKeyLineFeed) {
            session.InputLine[session.InputLength++] = static_cast<char>(byte);
        }
    }
    return RESULT_OK;
}

}  // namespace

TervoError ExecuteTextLine(CClient& session, const char* line)
{
    DataHeader header{};
    std::uint8_t arguments[kTextArgumentSize];
    int size = 0;
    const TervoError parsed = ParseTextCmd(line, header, arguments, size);
    if (parsed != RESULT_OK) {
        const Format450 text("Command Error: %s(%i)\r\n", GetErrorStr(parsed), parsed);
        // ParseTextCmd has cleared the header on failure, so the answer carries no half-built
        // command. The write's result is dropped and a mistyped line, such as FOO with its -10,
        // leaves the session running.
        SendClientReply(session, parsed, &header, text, TextSize(text), true);
        return RESULT_OK;
    }
    // Of the lines the grammar accepts, only RECONNECT yields CMD_DATA, so the code alone is
    // enough to tell it apart.
    if (header.Cmd == CMD_DATA) return PostReconnect(session, header);
    return ExecuteCmd(session, MakePreamble(PKT_DATA, RESULT_OK), header, arguments, size);
}

TervoError ProcClientModeServer(CClient& session)
{
    if (session.AwaitingReply) {
        // No input is read while a reply is due. The result is not passed on because -201, no
        // reply yet, would make RunSession end the session.
        WaitForIoReply(session);
        return RESULT_OK;
    }
    // A reply that no command waits for (RECONNECT's, a late one) must not stay queued: the
    // next CONNECT or DISCONNECT would take it for its own and every later answer would be
    // one behind.
    ProcPendingReplies(session);
    CTcpCore* socket = session.Socket();
    if (socket == nullptr) return ERR_CLOSED;
    std::uint8_t bytes[kTextReadSize];
    const TervoError read =
        socket->Recv(bytes, sizeof bytes, kServerReadTimeoutMs, nullptr, 0, nullptr);
    // A timeout is no error: 0 takes control back to RunSession, which looks at its stop and
    // disconnect events before the next read.
    if (read == ERR_TIMEOUT || read == 0) return RESULT_OK;
    if (read < 0) return read;
    return TakeTypedBytes(session, bytes, read);
}
