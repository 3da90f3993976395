#pragma once
// What one Scope window keeps in its entry of the settings file's "Windows" array, beside the
// window's geometry and state: view options, trigger, plot time, selected curve and the sources
// per connection. Connections are stored by their position in the profile's connection list;
// plot ids are those of the run that saved them (the reader translates them).
#include <QList>
#include <QString>

class QSettings;

struct ScopeSavedSource {
    QString operand;
    int id = -1;
    QString plotSetting;  // the curve-settings text
};

struct ScopeSavedWindow {
    int windowIdx = -1;  // position of the connection, -1 when it had none
    QList<ScopeSavedSource> sources;
};

struct ScopeWindowSettings {
    bool showCursor = true;
    bool showPoint = false;
    bool advOption = false;
    bool triggerEnabled = false;
    int triggerIndex = -1;
    QString triggerOperand;
    int triggerId = -1;
    int triggerMode = 0;
    double triggerLevel = 1.0;
    double triggerOffset = 0.0;
    double plotTime = 2000.0;
    int selectPlotIndex = -1;  // the selected curve's window id (not a position)
    QString selectPlotOperand;
    int selectPlotId = -1;
    QList<ScopeSavedWindow> devices;

    // Writes the keys into the settings' current group (the "Windows" entry).
    void Write(QSettings& settings) const;
    // Reads them from there; a missing key keeps the value the record holds.
    void Read(QSettings& settings);
};
