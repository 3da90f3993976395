#pragma once
// The gain-range grid that the General and Curve Follower panels share: the minimum, maximum and
// increment of KD, KP and KI that the search tries, and the sliders and Current labels that show
// the gains it is trying.

#include <QtCore/QString>

#include "tools/tuner/program/TuningProgramParameters.h"

class QDoubleSpinBox;
class QLabel;
class QSettings;
class QSlider;

struct GainRangeControls {
    // The nine range values in the order minimum, maximum, increment of KD, KP, KI.
    struct Values {
        double KDMin, KDMax, KDInc, KPMin, KPMax, KPInc, KIMin, KIMax, KIInc;
    };

    QDoubleSpinBox* KDMin = nullptr;
    QDoubleSpinBox* KDMax = nullptr;
    QDoubleSpinBox* KDInc = nullptr;
    QDoubleSpinBox* KPMin = nullptr;
    QDoubleSpinBox* KPMax = nullptr;
    QDoubleSpinBox* KPInc = nullptr;
    QDoubleSpinBox* KIMin = nullptr;
    QDoubleSpinBox* KIMax = nullptr;
    QDoubleSpinBox* KIInc = nullptr;
    QSlider* SliderKD = nullptr;
    QSlider* SliderKP = nullptr;
    QSlider* SliderKI = nullptr;
    QLabel* CurKD = nullptr;
    QLabel* CurKP = nullptr;
    QLabel* CurKI = nullptr;

    // The grid of a panel's form (the widget names are the same in both forms).
    template <class Form>
    static GainRangeControls Of(Form& form)
    {
        return {form.SpinKDMin, form.SpinKDMax, form.SpinKDInc,  form.SpinKPMin,  form.SpinKPMax,
                form.SpinKPInc, form.SpinKIMin, form.SpinKIMax,  form.SpinKIInc,  form.SliderKD,
                form.SliderKP,  form.SliderKI,  form.LabelCurKD, form.LabelCurKP, form.LabelCurKI};
    }

    void SetValues(const Values& values) const;
    void FillParameters(TuningProgramParameters& parameters) const;
    // The gains the search is trying: six significant digits, sliders at the gain x 1000.
    void ShowGains(double kd, double kp, double ki) const;
    void Write(QSettings& settings) const;
    void Read(QSettings& settings) const;
};
