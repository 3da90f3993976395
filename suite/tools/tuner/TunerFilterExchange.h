#pragma once
// The servo filter parameters of one axis between the controller and the Tuner's record of
// them: a read queries every parameter ("MG_KPA\r" ...), an apply writes those the user changed
// ("KPA=6.375\r") and then reads them all back, so the pages show what the controller really
// holds. The ceramic group (ZP to K3) exists only on ceramic controllers.
#include "tools/tuner/program/TunerAdvanceSetting.h"

#include <QString>

class CTervoClient;
class QWidget;

class TunerFilterExchange
{
public:
    static constexpr int kServerWaitMs = 500;

    // Reads the parameters of axis into record; with ceramic also the ceramic group (CT only
    // while the record says it exists). A failing query of the basic group is shown in a
    // critical box titled "Command: <command>" and ends the read: the values read before it
    // stay in the record and the result is false (the pages keep what they show).
    static bool Read(CTervoClient& client, const QString& axis, bool ceramic,
                     TunerAdvanceSetting& record, QWidget* boxParent);
    // Writes every parameter of wanted that differs from record (a NaN on either side
    // differs), TM first and without an axis letter; the ceramic group only when the record
    // says it is available and wanted switches it on. Replies are not looked at: the read that
    // follows shows what took. Only TM and CeramicEnabled are taken into record here.
    static void Write(CTervoClient& client, const QString& axis, const TunerAdvanceSetting& wanted,
                      TunerAdvanceSetting& record);
};
