#pragma once
// The two scale maps a curve was drawn or reduced with, as a key: equal keys map every sample
// to the same pixel. The maps' transformations are not part of it; callers that allow only
// linear scales check that themselves.
#include <qwt_scale_map.h>

struct ScaleMapsKey {
    double xs1 = 0, xs2 = 0, xp1 = 0, xp2 = 0;
    double ys1 = 0, ys2 = 0, yp1 = 0, yp2 = 0;

    static ScaleMapsKey Of(const QwtScaleMap& xMap, const QwtScaleMap& yMap)
    {
        return ScaleMapsKey{xMap.s1(), xMap.s2(), xMap.p1(), xMap.p2(),
                            yMap.s1(), yMap.s2(), yMap.p1(), yMap.p2()};
    }

    bool operator==(const ScaleMapsKey& other) const
    {
        return xs1 == other.xs1 && xs2 == other.xs2 && xp1 == other.xp1 && xp2 == other.xp2 &&
               ys1 == other.ys1 && ys2 == other.ys2 && yp1 == other.yp1 && yp2 == other.yp2;
    }
};
