/*
 * Turns a display fraction into an axis value; with skew 2 on a 0 to 100 linear axis, 0.25 becomes
 * 0.5 and then 50.
 */
#include "UI/Controls/CMinMax.h"

#include <cfloat>
#include <cmath>

namespace drl {

double CMinMax::valueFromFraction(double fraction) const
{
    const double bend = skew();
    const double s = std::fabs(bend - 1.0) > DBL_EPSILON ? std::pow(fraction, 1.0 / bend) : fraction;
    if (!isLog())
        return min() + (max() - min()) * s;
    return std::exp(std::log(max() / min()) * s + std::log(min()));
}

} // namespace drl
