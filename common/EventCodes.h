#pragma once
// Every event the service sends to a client's registered UDP address, with the names used in
// log lines.

#include <cstddef>

#include "common/ProtocolCodes.h"
#include "common/TervoTypes.h"

namespace tervo {

enum EventCode : TervoEvent {
    EVT_EVENT_SETUP = 0x0104,          // the controller refused a change of unsolicited output
    EVT_CONNECT_WARNING = 0x0106,      // a step of the connect sequence failed
    EVT_CONNECT_FAILED = 0x0107,       // the background reader could not be started
    EVT_SERVER_MESSAGE = 0x0201,       // a device reply that no binary command waits for
    EVT_DEVICE_FOUND = 0x0204,         // a LIST entry or a new BOOTP request
    EVT_NET_INTERFACE = 0x0205,        // a LIST entry of the network interfaces
    EVT_IO_STATUS = 0x0206,            // progress of an update or firmware transfer
    EVT_DHCP_REQUEST = 0x0210,         // a BOOTP request was served or timed out
    EVT_EVENT_PORT_ASSIGNED = 0x0410,  // registration stored
    EVT_EVENT_PORT_CHANGED = 0x041F,   // registration refused, or this address was replaced
    EVT_DEVICE_CONNECTED = 0x0800,     // the device connection is up
    EVT_UNEXPECTED_REPLY = 0x0802,     // device output that no command waits for
    EVT_INTERRUPT = 0x0805,            // interrupt status from the controller
    EVT_DATA_RECORD = 0x0806,          // one data record as the controller sent it
    EVT_MESSAGE = 0x0807,              // unsolicited message text
    EVT_FIRMWARE_MODE = 0x0808,        // the device went into firmware mode
    EVT_RESETTING = 0x080B,            // the device is being reset
    EVT_RESET_DONE = 0x080C,           // the reset ended
    EVT_MASTER_RESETTING = 0x080D,     // the device is being master reset
    EVT_MASTER_RESET_DONE = 0x080E,    // the master reset ended
    EVT_DEVICE_DISCONNECTED = 0x080F,  // the device connection ended
};

constexpr CodeName<EventCode> kEventNames[] = {
    {EVT_EVENT_SETUP, "EVT_EVENT_SETUP"},
    {EVT_CONNECT_WARNING, "EVT_CONNECT_WARNING"},
    {EVT_CONNECT_FAILED, "EVT_CONNECT_FAILED"},
    {EVT_SERVER_MESSAGE, "EVT_SERVER_MESSAGE"},
    {EVT_DEVICE_FOUND, "EVT_DEVICE_FOUND"},
    {EVT_NET_INTERFACE, "EVT_NET_INTERFACE"},
    {EVT_IO_STATUS, "EVT_IO_STATUS"},
    {EVT_DHCP_REQUEST, "EVT_DHCP_REQUEST"},
    {EVT_EVENT_PORT_ASSIGNED, "EVT_EVENT_PORT_ASSIGNED"},
    {EVT_EVENT_PORT_CHANGED, "EVT_EVENT_PORT_CHANGED"},
    {EVT_DEVICE_CONNECTED, "EVT_DEVICE_CONNECTED"},
    {EVT_UNEXPECTED_REPLY, "EVT_UNEXPECTED_REPLY"},
    {EVT_INTERRUPT, "EVT_INTERRUPT"},
    {EVT_DATA_RECORD, "EVT_DATA_RECORD"},
    {EVT_MESSAGE, "EVT_MESSAGE"},
    {EVT_FIRMWARE_MODE, "EVT_FIRMWARE_MODE"},
    {EVT_RESETTING, "EVT_RESETTING"},
    {EVT_RESET_DONE, "EVT_RESET_DONE"},
    {EVT_MASTER_RESETTING, "EVT_MASTER_RESETTING"},
    {EVT_MASTER_RESET_DONE, "EVT_MASTER_RESET_DONE"},
    {EVT_DEVICE_DISCONNECTED, "EVT_DEVICE_DISCONNECTED"},
};

// Name of an event code; "UNKNOWN" for any code the service does not send.
constexpr const char* GetEventStr(unsigned code)
{
    return FindCodeName(kEventNames, code, kUnknownCodeName);
}

// These two end a session's attachment to its device: a binary session loses its TCP
// connection right after the datagram, a text session is detached.
constexpr bool IsDetachingEvent(unsigned code)
{
    return code == EVT_FIRMWARE_MODE || code == EVT_DEVICE_DISCONNECTED;
}

}  // namespace tervo
