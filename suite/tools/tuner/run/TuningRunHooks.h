#pragma once
// What a tuning run asks of the method panel it belongs to: the controls it reads, the buttons
// it enables, and the ways the four methods differ. The defaults are the Crossover method's;
// each panel overrides where its method differs.

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <functional>

#include "tools/tuner/program/TunerProfileSetting.h"

class QWidget;

class TuningRunHooks
{
public:
    // Sends one command and gives its reply (empty when the command failed).
    using Query = std::function<QByteArray(const QString& command)>;

    virtual ~TuningRunHooks() = default;

    // The parent of the run's message boxes.
    virtual QWidget* RunParent() = 0;
    // The axis letter of every axis command.
    virtual QString AxisLetter() const = 0;
    // The test move: 0 step, 1 profiled move, 2 sine, 3 XQ program, 4 none.
    virtual int TestProfileIndex() const = 0;
    virtual bool IsTuneButtonEnabled() const = 0;
    virtual void SetCancelButtonEnabled(bool enabled) = 0;
    // Buttons and groups back, and FireStopTuning: the run has ended.
    virtual void FinishTuning() = 0;

    // The period of the run's timer.
    virtual int RunPeriodMs() const { return 5; }
    // The traces of the previous run stay until the upload replaces them.
    virtual bool KeepsTracesAtStart() const { return false; }
    // False: no tuning program; the run prepares the axis and goes straight to the test move
    // with the gains the window wrote.
    virtual bool RunsTuningProgram() const { return true; }
    // The tuning program for this run, empty when it cannot be built.
    virtual QString BuildTuningProgram(const TunerProfileSetting&) { return QString(); }
    // Resetting the result variable before the program starts must succeed.
    virtual bool ChecksResultReset() const { return false; }
    // Shows the gains read while the tuning program runs; may read more through `query`.
    virtual void ShowPolledResults(double, double, double, const Query&) {}
    // Result 2 means the crossover frequency gave numbers out of range (else: invalid code).
    virtual bool KnowsOutOfRangeResult() const { return true; }
    // Caption of the box of a failed test-move download.
    virtual QString MotionTransferTitle() const
    {
        return QStringLiteral("Download Motion Program");
    }
};
