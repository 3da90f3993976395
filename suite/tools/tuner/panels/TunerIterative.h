#pragma once
// Iterative tuning (offered as "General"): the controller moves the axis over a distance
// again and again and searches the gain ranges for the set with the smallest following error.

#include <memory>

#include "tools/tuner/panels/GainRangeControls.h"
#include "tools/tuner/panels/TunerPanel.h"

namespace Ui {
class TunerIterative;
}

class TunerIterative : public TunerPanel
{
    Q_OBJECT

public:
    explicit TunerIterative(QWidget* parent = nullptr);
    ~TunerIterative() override;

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
    bool ChecksResultReset() const override { return true; }

private:
    std::unique_ptr<Ui::TunerIterative> m_ui;
    GainRangeControls m_ranges;
};
