#pragma once
// The code tables of a DataHeader: what to do (Cmd), on what (Type) and how the device side
// handles it (IoMode), with the names used in log lines and in the session's own answers.

#include <cstddef>
#include <cstdint>

namespace tervo {

enum CmdCode : std::uint8_t {
    CMD_NONE = 0,        // no operation; refused
    CMD_CONNECT = 1,     // attach the session to a device connection
    CMD_DISCONNECT = 2,  // detach the session from its device connection
    CMD_DATA = 15,       // pass the data to the attached device
    CMD_INFO = 16,       // information about the session or a device
    CMD_CONFIG = 17,     // session mode, BOOTP server, device IP address
    CMD_LIST = 18,       // devices, clients or network interfaces
    CMD_KILL = 112,      // end the calling session
    CMD_ALIVE = 113,     // named only; refused
    CMD_HELP = 126,      // the text menu
    CMD_QUIT = 127,      // named only; refused
};

enum TypeCode : std::uint8_t {
    TYPE_NONE = 0,
    TYPE_CLIENT = 1,
    TYPE_DEVICE = 2,
    TYPE_CONNECTED = 3,
    TYPE_VERSION = 4,
    TYPE_ID = 5,
    TYPE_SERIAL = 6,
    TYPE_PCI = 7,
    TYPE_ETHERNET = 8,
    TYPE_NIC = 9,
    TYPE_BOOTP = 32,
    TYPE_DR = 33,
    TYPE_IP = 34,
    TYPE_NORMAL = 64,
    TYPE_TEXT = 65,    // also the session mode TEXT
    TYPE_BINARY = 66,  // also the session mode BINARY
    TYPE_DELAY = 68,
    TYPE_LOCK = 69,
    TYPE_FIRMWARE = 71,
    TYPE_DELAY_CHECK = 72,
    TYPE_BINARY_REPLY = 73,
    TYPE_SERVER = 79,  // also the session mode SERVER
};

// I/O mode letters.
enum IoModeCode : std::uint8_t {
    IO_UNBUFFERED = 'A',
    IO_NORMAL = 'B',
    IO_DELAY = 'D',
    IO_TRANSACTION = 'E',
    IO_UPDATE = 'F',
    IO_FIRMWARE = 'G',
    IO_DELAY_CHECK = 'H',
    IO_BINARY_REPLY = 'I',
    IO_RESET = 'L',
    IO_MASTER_RESET = 'M',
    // Marks the requests that a text session builds from its commands; it has no mode name.
    IO_SERVER_REQUEST = 'O',
};

template <typename Code>
struct CodeName {
    Code Value;
    const char* Name;
};

constexpr const char* kUnknownCodeName = "UNKNOWN";
constexpr const char* kUnknownIoModeName = "DISC Mode";

constexpr CodeName<CmdCode> kCmdNames[] = {
    {CMD_NONE, "NONE"}, {CMD_CONNECT, "CONNECT"}, {CMD_DISCONNECT, "DISCONNECT"},
    {CMD_DATA, "DATA"}, {CMD_INFO, "INFO"},       {CMD_CONFIG, "CONFIG"},
    {CMD_LIST, "LIST"}, {CMD_KILL, "KILL"},       {CMD_ALIVE, "ALIVE"},
    {CMD_HELP, "HELP"}, {CMD_QUIT, "QUIT"},
};

constexpr CodeName<TypeCode> kTypeNames[] = {
    {TYPE_NONE, "NONE"},
    {TYPE_CLIENT, "CLIENT"},
    {TYPE_DEVICE, "DEVICE"},
    {TYPE_CONNECTED, "CONNECTED"},
    {TYPE_VERSION, "VERSION"},
    {TYPE_ID, "ID"},
    {TYPE_SERIAL, "SERIAL"},
    {TYPE_PCI, "PCI"},
    {TYPE_ETHERNET, "ETHERNET"},
    {TYPE_NIC, "NIC"},
    {TYPE_BOOTP, "BOOTP"},
    {TYPE_DR, "DR"},
    {TYPE_IP, "IP"},
    {TYPE_NORMAL, "NORMAL"},
    {TYPE_TEXT, "TEXT"},
    {TYPE_BINARY, "BINARY"},
    {TYPE_DELAY, "DELAY"},
    {TYPE_LOCK, "LOCK"},
    {TYPE_FIRMWARE, "FIRMWARE"},
    {TYPE_DELAY_CHECK, "DELAY_CHECK"},
    {TYPE_BINARY_REPLY, "BINARY_REPLY"},
    {TYPE_SERVER, "SERVER"},
};

constexpr CodeName<IoModeCode> kIoModeNames[] = {
    {IO_UNBUFFERED, "Unbuffered Mode"},
    {IO_NORMAL, "Normal Mode"},
    {IO_DELAY, "Delay Mode"},
    {IO_TRANSACTION, "Transaction Mode"},
    {IO_UPDATE, "Update Mode"},
    {IO_FIRMWARE, "Firmware Mode"},
    {IO_DELAY_CHECK, "Delay Mode Check"},
    {IO_BINARY_REPLY, "Binary Reply Mode"},
    {IO_RESET, "Reset Mode"},
    {IO_MASTER_RESET, "Master Reset Mode"},
};

template <typename Code, std::size_t N>
constexpr const char* FindCodeName(const CodeName<Code> (&table)[N], unsigned value,
                                   const char* fallback)
{
    for (const CodeName<Code>& entry : table) {
        if (entry.Value == value) return entry.Name;
    }
    return fallback;
}

// Name of a Cmd value; "UNKNOWN" for any value not in the table.
constexpr const char* GetCmdStr(unsigned code)
{
    return FindCodeName(kCmdNames, code, kUnknownCodeName);
}

// Name of a Type value (and of the session modes SERVER, TEXT, BINARY); "UNKNOWN" otherwise.
constexpr const char* GetTypeStr(unsigned code)
{
    return FindCodeName(kTypeNames, code, kUnknownCodeName);
}

// Name of an I/O mode letter; "DISC Mode" for any letter without a mode.
constexpr const char* GetIoModeStr(unsigned letter)
{
    return FindCodeName(kIoModeNames, letter, kUnknownIoModeName);
}

}  // namespace tervo
