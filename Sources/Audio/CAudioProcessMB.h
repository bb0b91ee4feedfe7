#pragma once
// The multiband container of a definition with "is-multiband": splits each
// input port into frequency bands with crossover processes made from the
// definitions named by "multiband-lp", "multiband-hp" and "multiband-pre",
// runs one plain instance of its own definition per band (band k reads
// element k of its parameters) and gives the band instances' outputs
// together as its output. The band count follows the count and crossover
// frequency parameters. With a high-pass definition the bands form a
// chain (band k takes the low-pass of band k - 1's high-pass, the last band
// the high-pass itself); without one every band beyond a single one is the
// low-pass of the input. Audio thread only.
#include <cstdint>

#include "Audio/CAudioProcessBase.h"

namespace drl {

class CAudioProcessMB : public CAudioProcessBase {
public:
    using CProcessList = CInlineArray<CAudioProcessBase*, 4>;
    using CPortMap = CInlineArray<std::uint8_t, 32>;

    struct CBand : CCheckedObject {
        CBand() = default;
        CBand(const CBand&) = delete;
        CBand& operator=(const CBand&) = delete;
        ~CBand();
        std::int32_t index = 0;
        // The band was made as the last one; its chains depend on it.
        std::uint8_t isLast = 0;
        CPortMap portMap;
        CProcessList pre;
        CProcessList lowPass;
        CProcessList highPass;
        CAudioProcessBase* instance = nullptr;
    };

    CAudioProcessMB();
    ~CAudioProcessMB() override;
    CErrorList* init() override;
    void reset() override;
    void update() override;
    void process() override;
    void disconnectAll() override;

    // The band count for the current parameter values and sample rate.
    std::int32_t bandCountNow() const;

    CDualString lowPassName;
    CDualString highPassName;
    CDualString preName;
    CDualString bandName;
    CAudioProcessParam freqBinding;
    CAudioProcessParam countBinding;
    CProcessList runList;
    CPortMap portMap;
    CInlineArray<CBand*, 4> bands;
    CAudioProcessDefBase* preDef = nullptr;
    CAudioProcessDefBase* lowPassDef = nullptr;
    CAudioProcessDefBase* highPassDef = nullptr;

private:
    CAudioProcessBase* createBandProcess(CAudioProcessDefBase* from, const CDualString& processName, std::int32_t band);
    // Adds the chains of the ports the map has and the band lacks (adding),
    // or removes those of the ports the band has and the map lacks.
    void syncBand(CBand* band, const CPortMap& map, bool adding);
    void addBandPort(CBand* band, std::int32_t port);
    void removeBandPort(CBand* band, std::int32_t port);
    void connectInput(const CBand* band, std::int32_t port, CAudioProcessBase* target, std::int32_t targetPort);
    void disconnectInput(const CBand* band, std::int32_t port, CAudioProcessBase* target, std::int32_t targetPort);
    void setBandCount(std::int32_t n);
    void tearDownFrom(std::int32_t first);
    void appendBand(std::int32_t k, std::int32_t n);
};

} // namespace drl
