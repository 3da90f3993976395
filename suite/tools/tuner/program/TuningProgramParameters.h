#pragma once
// What a tuning method's panel puts into a tuning program: the axis and the ranges, pulse and
// move figures that the template's placeholders take. A fresh record: axis "A", every number 0.

#include <QtCore/QString>
#include <QtCore/QtGlobal>

struct TuningProgramParameters {
    QString Axis = QStringLiteral("A");
    double KdMin = 0;
    double KdMax = 0;
    double KdInc = 0;
    double KpMin = 0;
    double KpMax = 0;
    double KpInc = 0;
    double KiMin = 0;
    double KiMax = 0;
    double KiInc = 0;
    double PulseM = 0;       // volts
    qint32 PulseD = 0;       // ms
    double SysResponse = 0;  // crossover frequency, radians a second
    qint32 IterDist = 0;     // counts
    qint32 IterSpeed = 0;    // counts a second
    qint32 IterAcDc = 0;     // counts a second squared
    qint32 CurvMag = 0;      // counts
    qint32 CurvFreq = 0;     // Hz
};
