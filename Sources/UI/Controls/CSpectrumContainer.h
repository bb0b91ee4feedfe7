#pragma once
// The spectrum source that the control surface's read-outs may name by
// path ("spectrum-container"). No production class implements it, so the
// surface's target stays unresolved in the product.
namespace drl {

class CSpectrumContainer {
public:
    virtual ~CSpectrumContainer() = default;
};

} // namespace drl
