// readUserPreset of a file holding any bytes: no crash, and a file that is read gives
// legal values and a legal pattern.
#include "FuzzSupport.h"

#include "presets/UserPreset.h"

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    fuzzsupport::startOnce();
    const auto file = fuzzsupport::sandbox().getChildFile ("presets/Fuzz/Input.mlxpreset");
    file.getParentDirectory().createDirectory();
    file.replaceWithData (data, size);

    const auto preset = mlx::readUserPreset (file);
    if (preset.ok)
    {
        for (int i = 0; i < mlx::numParams; ++i)
            fuzzsupport::require (fuzzsupport::isLegal (i, preset.values[(size_t) i]), "preset value is legal");
        for (int l = 0; l < mlx::numLanes; ++l)
        {
            const auto& lane = preset.pattern.lanes[l];
            fuzzsupport::require (lane.length >= 1 && lane.length <= mlx::maxSteps, "lane length is legal");
            for (int s = 0; s < mlx::maxSteps; ++s)
                fuzzsupport::require (lane.values[s] == mlx::legalLaneValue (l, lane.values[s]), "lane value is legal");
        }
    }
    return 0;
}
