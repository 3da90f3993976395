#pragma once
// The tuner's test profile: which test move follows a tuning run, its figures, and how the run
// records it.

#include <QtCore/QString>
#include <QtCore/QtGlobal>

struct TunerProfileSetting {
    qint32 ProfileType = 1;
    quint32 StepAmp = 40;
    quint32 StepTime = 300;
    quint32 SinAmp = 500;
    quint32 SinFreq = 20;
    quint32 SinCycle = 10;
    QString XQFile;
    QString XQLabel;
    qint32 Distance = 40;
    quint32 Speed = 25600;
    quint32 AC = 256000;
    quint32 DC = 256000;
    quint32 Wait = 20;
    qint32 RCRate = 1;            // "RC Rate" 1 to 8
    double TimeTotal = 200.0;     // ms
    double RecordInterval = 1.0;  // ms between two recorded samples
    qint32 RecordCount = 10;
    bool CustomTuner = false;
    QString CustomFile;
};
