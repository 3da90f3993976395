#pragma once

#include "data/catalogue/ControllerInfo.h"
#include "data/commands/CommandNameSet.h"
#include "framework/ConnectionStatus.h"

#include <QList>

class CTervoClient;
class CProcCommand;

// What the launcher hands a tool for one connection page: its status, controller
// description and command names, and the page's client and transfer worker. The client and
// the worker belong to the page and are only borrowed: no holder of a record deletes them.
struct ChannelRecord {
    ConnectionStatus status;         // reset: window -1, "Disconnected", flags 0, 1, 1, 1
    ControllerInfo controller;       // the catalogue's default description
    CommandNameSet commandNames;     // left empty by the launcher
    CTervoClient* client = nullptr;  // the page's client; not owned
    CProcCommand* worker = nullptr;  // the page's transfer worker; not owned
    bool commandEnabled = false;     // the page's command-enabled flag
};

using ChannelRecordList = QList<ChannelRecord>;
