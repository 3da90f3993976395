#pragma once
// The tuner's advanced page: the filter parameters of the axis (sample time, limits, notch and
// low-pass filter, smoothing, feed-forward and the ceramic-motor parameters) as one
// TunerAdvanceSetting, which the Tuner window reads from and writes to the controller.

#include <QtWidgets/QWidget>

#include <memory>

#include "tools/tuner/program/TunerAdvanceSetting.h"

namespace Ui {
class FormAdvanceSetting;
}

class FormAdvanceSetting : public QWidget
{
    Q_OBJECT

public:
    explicit FormAdvanceSetting(QWidget* parent = nullptr);
    ~FormAdvanceSetting() override;

    // The ceramic group takes part only when the record says the axis has it.
    void SetAdvanceSetting(const TunerAdvanceSetting& setting);
    // KP, KD, KI and CTAvailable stay zero: this page does not show them.
    TunerAdvanceSetting GetAdvanceSetting() const;

protected:
    void changeEvent(QEvent* event) override;

private:
    std::unique_ptr<Ui::FormAdvanceSetting> m_ui;
};
