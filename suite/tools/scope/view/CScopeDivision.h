#pragma once
// The spin box in which a division (value units per division) is entered: its arrows step
// through 1, 2 and 5 times a power of ten, so that 37 steps up to 50 and down to 20.
#include <QDoubleSpinBox>

class CScopeDivision : public QDoubleSpinBox
{
    Q_OBJECT

public:
    static constexpr int kDecimals = 3;
    static constexpr double kMinimum = 0.001;
    static constexpr double kMaximum = 1000000000.0;

    explicit CScopeDivision(QWidget* parent = nullptr);

    // The value steps away from x in the 1-2-5 series, before the box's limits apply. From a
    // value of 0 or below (which has no place in the series) a step up gives 1 and a step down
    // leaves the value.
    static double StepValue(double x, int steps);

    void stepBy(int steps) override;
};
