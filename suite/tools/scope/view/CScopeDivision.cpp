/*
 * Finds the neighbours of a value in the 1-2-5 series and puts them in a spin box. StepValue
 * splits the value into a mantissa from 1 up to 10 and a power of ten, StepOnce moves that pair
 * once per step, and stepBy then holds the result inside the box's limits.
 */
#include "tools/scope/view/CScopeDivision.h"

#include <cmath>

namespace {

constexpr double kDecade = 10.0;
// Normalised mantissas are rounded to this, so 0.2 * 10 still counts as exactly 2.
constexpr double kMantissaRounding = 1e9;

double RoundMantissa(double x)
{
    return std::round(x * kMantissaRounding) / kMantissaRounding;
}

// One step of the mantissa x (1 <= x < 10) with its exponent.
void StepOnce(double& x, int& exponent, bool up)
{
    if (up) {
        if (x < 2.0) {
            x = 2.0;
        } else if (x < 5.0) {
            x = 5.0;
        } else {
            x = 1.0;
            ++exponent;
        }
        return;
    }
    // Equality is exact here because the mantissa has been rounded; 1 going down leaves the
    // decade, so 10 becomes 5.
    if (x == 1.0) {
        x = 5.0;
        --exponent;
    } else if (x <= 2.0) {
        x = 1.0;
    } else if (x <= 5.0) {
        x = 2.0;
    } else {
        x = 5.0;
    }
}

}  // namespace

CScopeDivision::CScopeDivision(QWidget* parent) : QDoubleSpinBox(parent)
{
    setDecimals(kDecimals);
    setRange(kMinimum, kMaximum);
    setValue(1.0);
}

double CScopeDivision::StepValue(double x, int steps)
{
    if (steps == 0 || !std::isfinite(x)) return x;
    if (x <= 0.0) {
        if (steps < 0) return x;
        x = 1.0;
        --steps;
        if (steps == 0) return x;
    }
    int exponent = 0;
    while (x >= kDecade) {
        x /= kDecade;
        ++exponent;
    }
    while (x < 1.0) {
        x *= kDecade;
        --exponent;
    }
    x = RoundMantissa(x);
    // Rounding can lift a mantissa just under 10 to 10 itself, which StepOnce does not expect.
    if (x >= kDecade) {
        x /= kDecade;
        ++exponent;
    }
    const bool up = steps > 0;
    for (int k = 0; k < std::abs(steps); ++k)
        StepOnce(x, exponent, up);
    return x * std::pow(kDecade, exponent);
}

void CScopeDivision::stepBy(int steps)
{
    const double stepped = StepValue(value(), steps);
    setValue(std::min(maximum(), std::max(minimum(), stepped)));
}
