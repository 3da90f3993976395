#pragma once
// Tuning by a chosen crossover frequency: the controller answers a voltage pulse and computes
// the gains for the response asked for, or (Autocrossover) searches the response itself.

#include <memory>

#include "tools/tuner/panels/TunerPanel.h"

namespace Ui {
class TunerCrossover;
}

class TunerCrossover : public TunerPanel
{
    Q_OBJECT

public:
    explicit TunerCrossover(QWidget* parent = nullptr);
    ~TunerCrossover() override;

    // Two pi, as the controller's crossover frequency (radians a second) is turned into hertz.
    static constexpr double kRadiansPerTurn = 6.2831853;

protected slots:
    void OnFreqSliderMoved(int value);
    void OnFreqSpinChanged(double value);

public slots:
    void OnLoadDefault() override;

protected:
    void changeEvent(QEvent* event) override;

    QComboBox* AxisCombo() const override;
    QComboBox* ProfileCombo() const override;
    void SetRunControls(bool running) override;
    QString SettingsGroup() const override;
    void WriteSettings(QSettings& settings) const override;
    void ReadSettings(QSettings& settings) override;

    QString BuildTuningProgram(const TunerProfileSetting& profile) override;
    void ShowPolledResults(double kd, double kp, double ki, const Query& query) override;

private:
    void ConnectSpin();
    void ConnectSlider();

    std::unique_ptr<Ui::TunerCrossover> m_ui;
    QMetaObject::Connection m_spinConnection;
    QMetaObject::Connection m_sliderConnection;
};
