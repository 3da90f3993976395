#pragma once
// One controller model of the catalogue ("controller.xml"), as every tool receives it for
// its connection. A plain value record; a default-constructed one carries the defaults that
// a model missing from the catalogue gets.

#include <QMetaType>
#include <QString>

struct ControllerInfo {
    int flag = 0;           // model id as the service reports it ("flag", hexadecimal)
    QString name;           // model name, the key of ControllerInfoByName
    QString display;        // the element's text, else the name
    QString codeSet;        // command set in "codeset.xml"
    QString mapSet;         // device in "map.xml"
    int watchId = 0;        // which Watch page the model gets
    bool progTick = false;  // accepts a program statement continued on the next line
    int maxProgLine = 100;  // program lines the controller holds
    int maxProgCol = 40;    // characters per program line
    int maxDrRate = 8;      // smallest data-record period the model accepts
    int maxAxis = 1;
    int maxPlane = 0;
    int maxImagine = 0;
    int maxThread = 4;
    int maxEthernet = 4;
    int diStart = 0;  // digital inputs
    int diEnd = 0;
    int doStart = 0;  // digital outputs
    int doEnd = 0;
    int aiStart = 0;  // analog inputs
    int aiEnd = 0;
    int aoStart = 0;  // analog outputs
    int aoEnd = 0;
    bool rcPower2 = true;
    int rcNOffset = 0;
    bool cerModel = false;     // run time: set by the shell from the model text
    bool drEnable = false;     // delivers data records (true for a catalogue element without it)
    bool eiEnable = false;     // delivers interrupts (likewise)
    bool cfEnable = false;     // delivers unsolicited messages (likewise)
    bool netFirmware = false;  // firmware can be loaded over the network (likewise)
    int qzInfo1 = 0;           // run time: second number of the controller's "QZ" reply
    int qzInfo2 = 0;           // run time: third number
    int qzInfo3 = 0;           // run time: fourth number
    bool oldFirmware = false;  // run time: set by the shell from the firmware revision
};
Q_DECLARE_METATYPE(ControllerInfo)
