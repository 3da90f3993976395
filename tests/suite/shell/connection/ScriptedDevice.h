#pragma once
// A controller as the scripted fake service presents it to a connection page: its INFO DEVICE
// record, its client record and the replies to "MG_BV", "QZ" and "QP".

#include "support/suite/FakeTervoService.h"

#include <QByteArray>

#include <cstdint>
#include <string>

struct ScriptedDevice {
    std::uint8_t modelId = 0x24;
    std::string model = "VXR7040";
    std::string revision = "VXR7040 Rev 1.2";
    std::string connection = "eth:tcp:127.0.0.2:23";
    std::uint32_t serial = 1234;
    bool silent = false;
    bool dataRecords = true;
    bool interrupts = true;
    bool messages = true;
    TervoId connectionId = 1005;
    TervoError openResult = 0;
    TervoError infoResult = 0;
    QByteArray axisReply = " 4.0000\r\n:";
    TervoError axisResult = 0;
    QByteArray qzReply = " 4, 52, 60, 16\r\n:";
    TervoError qzResult = 0;
    QByteArray qpReply = "PR,80,500,0\r\n:";

    // The INFO DEVICE record of this device, as the service writes it.
    QByteArray DeviceRecord() const;
    // A handler for FakeTervoService::SetHandler; it copies the script.
    testsupport::FakeTervoService::Handler Handler() const;
};

// A DeviceInfoRecord payload for an event (516, 528) or an INFO DEVICE reply.
QByteArray DevicePayload(const std::string& connection, std::uint8_t modelId,
                         const std::string& model, const std::string& revision,
                         std::uint32_t serial, std::uint32_t interfaceKey = 0,
                         std::uint16_t index = 0);
// An InterfaceInfoRecord payload for event 517.
QByteArray InterfacePayload(std::uint32_t key, const char* address, const char* netmask);
