#pragma once
// An axis range that rulers and the control surface reach by path: whether
// it is logarithmic, the values at its two ends and the exponent that bends
// it (1 = straight). No production class implements it.
namespace drl {

class CMinMax {
public:
    virtual ~CMinMax() = default;
    virtual bool isLog() const = 0;
    virtual double min() const = 0;
    virtual double max() const = 0;
    virtual double skew() const = 0;

    // The axis value at a display fraction: the fraction is unbent by the
    // skew, then spread linearly or logarithmically between min and max.
    double valueFromFraction(double fraction) const;
};

} // namespace drl
