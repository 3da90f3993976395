#pragma once
// The curve follower: the controller drives the axis along a sine curve and searches the gain
// ranges for the set that follows it with the smallest error.

#include <memory>

#include "tools/tuner/panels/GainRangeControls.h"
#include "tools/tuner/panels/TunerPanel.h"

namespace Ui {
class TunerFollower;
}

class TunerFollower : public TunerPanel
{
    Q_OBJECT

public:
    explicit TunerFollower(QWidget* parent = nullptr);
    ~TunerFollower() override;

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

    int RunPeriodMs() const override { return 50; }
    QString BuildTuningProgram(const TunerProfileSetting& profile) override;
    void ShowPolledResults(double kd, double kp, double ki, const Query& query) override;
    bool KnowsOutOfRangeResult() const override { return false; }
    QString MotionTransferTitle() const override
    {
        return QStringLiteral("Downloading Motion Program");
    }
    // The traces of the previous run stay on the plot until the new ones replace them.
    bool KeepsTracesAtStart() const override { return true; }

private:
    std::unique_ptr<Ui::TunerFollower> m_ui;
    GainRangeControls m_ranges;
};
