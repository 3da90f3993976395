#pragma once
// A stand-in for a device connection's I/O thread, so that sessions and the connection
// registry can be tested end to end without a controller. It serves the connection's request
// queue as the real thread does towards the sessions:
//  - CONNECT: marks the connection connected, attaches the session, answers 0;
//  - DISCONNECT: detaches the session and answers 0; the last one ends the connection;
//  - DATA: "size N" is answered with N bytes ('a' to 'z' repeating), anything else is echoed;
//  - anything else is answered -10.
// It ends on its stop event or after the last DISCONNECT, leaving the registry and signalling
// Finished as the real thread does.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "client/CDBClient.h"
#include "common/ProtocolCodes.h"
#include "core/CThreadCore.h"
#include "device/CConnection.h"
#include "device/CDBConnection.h"
#include "ServiceGlobals.h"

namespace standin {

constexpr std::uint32_t kPollMs = 20;

inline std::vector<std::uint8_t> DataReply(const RequestItem& request)
{
    const char* text = reinterpret_cast<const char*>(request.Data.get());
    int size = 0;
    if (text != nullptr && std::sscanf(text, "size %d", &size) == 1 && size >= 0) {
        std::vector<std::uint8_t> reply(static_cast<std::size_t>(size));
        for (int i = 0; i < size; ++i)
            reply[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>('a' + i % 26);
        return reply;
    }
    if (text == nullptr) return {};
    return std::vector<std::uint8_t>(request.Data.get(), request.Data.get() + request.Size);
}

inline void Answer(const RequestItem& request, const void* data, std::uint32_t size,
                   TervoError result)
{
    if (ServiceGlobals* globals = Globals(); globals != nullptr)
        globals->ClientRegistry().PostClientReply(request.Requester, request.Header, data, size,
                                                  result);
}

// Serves one request; false when the connection ends with it.
inline bool Serve(CConnection& connection, const RequestItem& request)
{
    switch (request.Header.Cmd) {
    case tervo::CMD_CONNECT:
        connection.Finished.Reset();
        connection.Connected.Set();
        connection.EventClients.Add(request.Requester);
        Answer(request, nullptr, 0, 0);
        return true;
    case tervo::CMD_DISCONNECT:
        connection.EventClients.Remove(request.Requester);
        Answer(request, nullptr, 0, 0);
        return GetListCount(connection.EventClients) > 0;
    case tervo::CMD_DATA: {
        const std::vector<std::uint8_t> reply = DataReply(request);
        Answer(request, reply.data(), static_cast<std::uint32_t>(reply.size()), 0);
        return true;
    }
    default:
        Answer(request, nullptr, 0, -10);
        return true;
    }
}

inline TervoError ProcStandInIo(std::unique_ptr<ThreadStartBlock> block)
{
    CThreadCore* core = block->Core;
    auto* connection = static_cast<CConnection*>(block->Argument);
    block.reset();
    bool running = true;
    while (running && core->StopEvent().Wait(0) == platform::WaitResult::Timeout) {
        std::unique_ptr<RequestItem> request = connection->Requests.Take();
        if (!request) {
            connection->Requests.WaitPosted(kPollMs);
            continue;
        }
        running = Serve(*connection, *request);
        FreeRequestItem(std::move(request));
    }
    connection->Requests.Close(-14);
    connection->Connected.Reset();
    if (ServiceGlobals* globals = Globals(); globals != nullptr)
        globals->ConnectionRegistry().RemoveConnection(connection->Device);
    connection->Finished.Set();  // last: the watchdog may delete the connection from here on
    return 0;
}

// An I/O thread that takes nothing from the queue: requests stay queued for inspection.
inline TervoError ProcIdleIo(std::unique_ptr<ThreadStartBlock> block)
{
    CThreadCore* core = block->Core;
    auto* connection = static_cast<CConnection*>(block->Argument);
    block.reset();
    connection->Finished.Reset();
    core->StopEvent().Wait(platform::kWaitForever);
    if (ServiceGlobals* globals = Globals(); globals != nullptr)
        globals->ConnectionRegistry().RemoveConnection(connection->Device);
    connection->Finished.Set();
    return 0;
}

}  // namespace standin
