#include <gtest/gtest.h>

#include "core/ParamIndex.h"
#include "core/Params.h"

// The engine's named indices must name the rows they claim to.
TEST (ParamIndex, NamesMatchTheTable)
{
    const std::pair<int, const char*> names[] = {
        { mlx::pChord, "chord" },       { mlx::pLowRoot, "low_root" },        { mlx::pPlayMode, "play_mode" },
        { mlx::pRootNote, "root_note" }, { mlx::pFilterType, "filter_type" }, { mlx::pEnvAmount, "env_amount" },
        { mlx::pSnap, "snap" },         { mlx::pMoveRate, "move_rate" },      { mlx::pEchoToSpace, "echo_to_space" },
        { mlx::pSpacePredelay, "space_predelay" }, { mlx::pPumpRate, "pump_rate" }, { mlx::pSeqOn, "seq_on" },
        { mlx::pSeqTrigger, "seq_trigger" }, { mlx::pVolume, "volume" }, { mlx::pFilterCharacter, "filter_character" },
        { mlx::pFat, "fat" },           { mlx::pSpaceVintage, "space_vintage" },
    };
    for (const auto& [index, id] : names)
        EXPECT_EQ (index, mlx::indexOf (id)) << id;
}
