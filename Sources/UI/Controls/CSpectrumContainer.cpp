/*
 * Resets both curves of each enabled group (two groups, two curves per group), skips indices
 * without a curve, and always reports no error.
 */
#include "UI/Controls/CSpectrumContainer.h"

namespace drl {

CErrorList* CSpectrumContainer::resetDisplays()
{
    for (int group = 0; group < 2; ++group) {
        if (!isGroupEnabled(group))
            continue;
        for (int index = 0; index < 2; ++index)
            if (CSpectrumCurve* curve = getCurve(group, index))
                resetCurve(*curve);
    }
    return nullptr;
}

} // namespace drl
