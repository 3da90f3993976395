#pragma once
// The Scope's trigger: which window and operand it watches, which edge and which level.
// The holder keeps one and every capture window a copy.
#include <QString>

// Trigger modes; any other value (3 included) behaves like None.
enum ScopeTriggerMode : int {
    TriggerModeNone = 0,
    TriggerModeRepeat = 1,
    TriggerModeSingle = 2,
};

// Trigger edges; the form's other edge entries (2 to 6) are stored but never fire.
enum ScopeTriggerEdge : int {
    TriggerEdgeRising = 0,
    TriggerEdgeFalling = 1,
};

// Trigger states of a capture window.
enum ScopeTriggerState : int {
    TriggerNotArmed = 0,
    TriggerArmed = 1,
    TriggerTriggered = 2,
};

struct ScopeTriggerSettings {
    int mode = TriggerModeNone;
    int windowId = -1;  // connection window id of the trigger window
    int plotId = -1;    // plot id of the trigger operand
    QString operand;    // operand name of the trigger operand
    int edge = TriggerEdgeRising;
    bool signedField = false;  // stored only
    double level = 1.0;        // in raw field units

    // Repeat and Single arm the trigger window; None and every other value do not.
    bool IsTriggerMode() const { return mode == TriggerModeRepeat || mode == TriggerModeSingle; }
};
