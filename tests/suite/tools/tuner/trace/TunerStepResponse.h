#pragma once
// A step response as a tuning run records it, for the plot's tests and pictures: RP steps by 40
// counts, TP follows with an overshoot, TE is what is left, TT the torque in volts.
#include <QVector>

#include <cmath>

struct TunerStepResponse {
    QVector<int> rp;
    QVector<int> tp;
    QVector<int> te;
    QVector<double> tt;

    // samples at one per ms; the step at stepAt; damping sets how fast it settles.
    static TunerStepResponse Make(int samples, int stepAt = 20, double damping = 0.08)
    {
        TunerStepResponse run;
        for (int i = 0; i < samples; ++i) {
            const int rp = i >= stepAt ? 40 : 0;
            const double t = i - stepAt;
            const double follow =
                t < 0 ? 0.0 : 40.0 * (1.0 - std::exp(-damping * t) * std::cos(0.25 * t));
            const int tp = static_cast<int>(std::lround(follow));
            run.rp.append(rp);
            run.tp.append(tp);
            run.te.append(rp - tp);
            run.tt.append(t < 0 ? 0.0 : 6.0 * std::exp(-damping * t) * std::cos(0.25 * t + 0.3));
        }
        return run;
    }
};
