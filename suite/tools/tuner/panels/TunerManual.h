#pragma once
// Manual tuning: the user sets the three gains by slider or by typing, the window writes them to
// the axis, and the run records a test move with them; with Loop the move repeats every second.

#include <QtCore/QTimer>

#include <memory>

#include "tools/tuner/panels/TunerPanel.h"
#include "tools/tuner/program/TunerAdvanceSetting.h"

namespace Ui {
class TunerManual;
}

class TunerManual : public TunerPanel
{
    Q_OBJECT

public:
    explicit TunerManual(QWidget* parent = nullptr);
    ~TunerManual() override;

    // The pause between two runs of the loop.
    static constexpr int kLoopPauseMs = 1000;

    QString AxisText() const;
    // KP, KD and KI from the spin boxes; every other field zero.
    TunerAdvanceSetting Gains() const;
    void SetGains(const TunerAdvanceSetting& gains);
    // Leaves Tune and Cancel alone while the loop runs.
    void SetTuneEnabled(bool allowed) override;

signals:
    void FireChangeAxis(int index);

public slots:
    // Cancel, and the window's stop: ends the loop, then stops the run.
    void OnForceTuningStop();
    void OnLoadDefault() override;

protected slots:
    void OnFreqSliderMoved(int value);
    void OnFreqSpinChanged(double value);

protected:
    void changeEvent(QEvent* event) override;

    QComboBox* AxisCombo() const override;
    QComboBox* ProfileCombo() const override;
    void SetRunControls(bool running) override;
    QString SettingsGroup() const override;
    void WriteSettings(QSettings& settings) const override;
    void ReadSettings(QSettings& settings) override;

    void FinishTuning() override;
    int RunPeriodMs() const override { return 50; }
    bool RunsTuningProgram() const override { return false; }
    QString MotionTransferTitle() const override
    {
        return QStringLiteral("Downloading Motion Program");
    }

private:
    void ConnectSpins();
    void ConnectSliders();
    void DisconnectAll(QList<QMetaObject::Connection>& connections);

    std::unique_ptr<Ui::TunerManual> m_ui;
    QList<QMetaObject::Connection> m_spinConnections;
    QList<QMetaObject::Connection> m_sliderConnections;
    QTimer m_loopTimer;  // starts the next run of the loop
};
