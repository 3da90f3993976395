#pragma once
// The suite's parsed form of a connection string ("eth:tcp:10.0.0.2:23 -droff"), with the
// comparison and builders used by the connection browser, the dashboards and the tools.
// Everything here is pure and may be called from any thread.

#include <QString>
#include <QtGlobal>

struct ConnectionAddress {
    enum Kind : quint8 {
        KIND_ETH_UDP = 17,
        KIND_ETH_TCP = 18,
        KIND_MAC = 30,
        KIND_ETH_UNREACHABLE = 31,
        KIND_SERIAL_9600 = 33,
        KIND_SERIAL_19200 = 34,
        KIND_SERIAL_38400 = 35,
        KIND_SERIAL_115200 = 36,
        KIND_PCI = 48,
        KIND_NONE = 255,
    };
    enum Family : quint8 {
        FAMILY_ETHERNET = 0x10,
        FAMILY_SERIAL = 0x20,
        FAMILY_PCI = 0x30,
        FAMILY_USB = 0x40,
    };
    static constexpr quint8 kFamilyMask = 0xF0;
    static constexpr quint8 SUB_KIND_CLIENT = 16;  // "cln": a client's own address
    static constexpr quint16 CLIENT_UDP = 1;
    static constexpr quint16 CLIENT_TCP = 2;

    quint8 kind = KIND_NONE;
    quint8 subKind = 0;
    quint16 clientTransport = 0;  // CLIENT_UDP or CLIENT_TCP, client addresses only
    QString address;              // host, serial port name, PCI number or MAC text
    int port = -1;                // Ethernet and client addresses only
    bool silent = false;          // "-s"
    bool dataRecords = true;      // cleared by "-droff"
    bool interrupts = true;       // cleared by "-eioff"
    bool messages = true;         // cleared by "-cfoff"

    // Fills the fields from text. False when it is not a connection string; the option flags
    // then keep their values, the rest is reset (nothing changes for an empty text).
    bool Parse(const QString& text);

    bool IsValid() const;
    bool IsMac() const { return kind == KIND_MAC; }
    bool IsEthernet() const { return Family() == FAMILY_ETHERNET; }
    bool IsSerial() const { return Family() == FAMILY_SERIAL; }
    bool IsPci() const { return Family() == FAMILY_PCI; }
    bool IsUsb() const { return Family() == FAMILY_USB; }
    // 9600, 19200, 38400 or 115200 for the serial kinds, -1 otherwise.
    int BaudRate() const;

private:
    quint8 Family() const { return static_cast<quint8>(kind & kFamilyMask); }
};

// True when both strings name the same device: Ethernet (UDP or TCP) with the same host, serial
// with the same port name at any baud rate, or PCI with the same number; case is ignored.
bool IsSameConnection(const QString& first, const QString& second);

// "eth:tcp:<host>:<port>" for KIND_ETH_TCP, "eth:udp:..." for any other kind.
QString BuildEthernetAddress(int kind, const QString& host, int port);
QString BuildSerialAddress(const QString& port, int baud);
QString BuildPciAddress(const QString& number);

// With log set: the trimmed connection followed by -commlog "<settings folder>". The folder is
// quoted for the service's option parser, which has no escape: a folder holding '"' would end
// the quote early, so the log stays off for it (the connection comes back unchanged).
QString AppendCommLogOption(const QString& connection, bool log);

// The first piece of the connection with the given option flags written anew.
QString SetConnectionOptions(const QString& connection, bool silent, bool dataRecords,
                             bool interrupts, bool messages);
