// CONFIG BOOTP and CONFIG IP: a session turns the BOOTP server on or off for itself, and gives
// a controller that asked by BOOTP its address.

#include <cstdlib>
#include <cstring>

#include <arpa/inet.h>

#include "client/CClient.h"
#include "client/ClientServices.h"
#include "client/commands/CommandHandlers.h"
#include "common/ResultCodes.h"
#include "core/BoundedFormat.h"
#include "core/CTervoLogger.h"
#include "core/ResultText.h"
#include "discovery/BootpAddressCheck.h"
#include "discovery/CBootpSrv.h"
#include "net/SocketOps.h"

using namespace tervo;

namespace {

constexpr int kAnswerSize = 512;
constexpr char kNoInterface[] = "0.0.0.0";

// The next NUL-terminated text of data from offset, at most size - offset bytes; advances
// offset past its NUL. Empty when nothing is left.
void NextText(const std::uint8_t* data, int size, int& offset, char* out, std::size_t room)
{
    int length = 0;
    while (offset + length < size && data[offset + length] != 0)
        ++length;
    // room must be at least 1: room - 1 is unsigned and would wrap at 0. A longer text is cut to
    // room - 1 bytes, which leaves space for the NUL.
    const std::size_t kept =
        static_cast<std::size_t>(length) < room - 1 ? static_cast<std::size_t>(length) : room - 1;
    if (kept > 0) std::memcpy(out, data + offset, kept);
    out[kept] = '\0';
    // The step uses length, not kept: the tail of a cut text would otherwise be read as the next
    // field.
    offset += length + 1;
}

// A device text that is all digits and at least 1 is a LIST number.
bool ReadListNumber(const char* text, long& number)
{
    if (text[0] == '\0' || std::strspn(text, "0123456789") != std::strlen(text)) return false;
    number = std::strtol(text, nullptr, 10);
    return number >= 1;
}

void InterfaceOfRequest(CBootpSrv& bootp, const char* name, char* out, std::size_t size)
{
    FormatTo(out, size, "%s", kNoInterface);
    BootpRequest copy;
    if (!bootp.CopyRequest(name, copy)) return;
    in_addr value{};
    value.s_addr = copy.Interface;
    sockets::FormatIpv4(value, out, size);
}

}  // namespace

// The first data byte decides: 1 starts the service for this requester, and no data or another
// value stops it.
TervoError ExecuteCONFIGBootpCmd(CClient& session, const RequesterInfo& requester,
                                 const DataHeader& header, const std::uint8_t* data, int size)
{
    ClientServices* services = Services();
    if (services == nullptr) return AnswerUnsupported(session, header);
    CBootpSrv& bootp = services->BootpServer();
    // The null and size tests must come before data[0] is read.
    if (data == nullptr || size < 1 || data[0] != 1) {
        bootp.StopServer(requester);
        return AnswerText(session, RESULT_OK, header, "Stopping BOOTP service for this client\r\n",
                          true);
    }
    const TervoError started = bootp.StartServer(requester);
    if (started == RESULT_OK)
        return AnswerText(session, RESULT_OK, header, "Starting BOOTP service for this client\r\n",
                          true);
    // A server that could not bind its sockets would hear nothing: say so.
    BoundedText<kAnswerSize> text("Failed to start BOOTP service for this client: %s(%i)\r\n",
                                  GetErrorStr(started), started);
    return AnswerText(session, started, header, text, true);
}

// The data holds two texts, the device and then the address. The order is: find the name, check
// the address, announce, reply, notify, free the request. A return before the reply leaves the
// stored request as it was.
TervoError ExecuteCONFIGIpCmd(CClient& session, const RequesterInfo& /*requester*/,
                              const DataHeader& header, const std::uint8_t* data, int size)
{
    ClientServices* services = Services();
    if (services == nullptr) return AnswerUnsupported(session, header);
    CBootpSrv& bootp = services->BootpServer();
    // Both buffers start empty because NextText does not run without data; the address check then
    // judges an empty text.
    char device[kConnectionStrSize] = {};
    char address[kConnectionStrSize] = {};
    int offset = 0;
    if (data != nullptr) {
        NextText(data, size, offset, device, sizeof device);
        NextText(data, size, offset, address, sizeof address);
    }

    char name[kConnectionStrSize] = {};
    long number = 0;
    // The client counts from 1 and Get from 0, so "3" fetches entry 2. Other texts are taken as
    // the connection name itself.
    if (ReadListNumber(device, number)) {
        const TervoError got =
            session.ListTable().Get(static_cast<int>(number - 1), name, sizeof name);
        if (got != RESULT_OK)
            return AnswerText(
                session, got, header,
                BoundedText<kAnswerSize>("Failed to obtain Connection ID due to %i\r\n", got),
                true);
    } else {
        FormatTo(name, sizeof name, "%s", device);
    }

    in_addr checked{};
    if (!IsAssignableControllerAddress(address, checked))
        return AnswerText(session, ERR_INVALID_ARGUMENT, header,
                          BoundedText<kAnswerSize>("Invalid IP Address %s\r\n", address), true);

    // A session in another mode gets this interim line before the result; a binary one gets the
    // result alone.
    if (session.Mode() != SESSION_BINARY) {
        char interfaceText[INET_ADDRSTRLEN];
        InterfaceOfRequest(bootp, name, interfaceText, sizeof interfaceText);
        AnswerText(
            session, RESULT_OK, header,
            BoundedText<kAnswerSize>("Assigning device %s with IP Address %s on interface %s\r\n",
                                     name, address, interfaceText),
            false);
    }
    const TervoError result = bootp.ReplyRequestViaConnId(name, address);
    const TervoError written = AnswerText(
        session, result, header,
        BoundedText<kAnswerSize>("Assigning IP result: %s(%i)\r\n", GetErrorStr(result), result),
        true);
    // Notifying and freeing follow whether or not the reply or the answer succeeded; the answer's
    // own result is kept for the return.
    bootp.NotifyRequestViaConnId(name);
    {
        // One lock covers both the search and the release, so the pointer found cannot be freed by
        // another holder of the lock in between.
        platform::CriticalSectionLock hold(bootp.RequestLock());
        BootpRequest* request = bootp.FindRequest(name);
        if (request != nullptr) bootp.FreeRequest(request);
    }
    return written;
}
