/*
 * Ties the engine's named parameter indices to the parameter table: each constant must equal the
 * row that mlx::indexOf finds for its string id. If a row is inserted, removed or moved without
 * the same change to the constants, the engine would read a neighbour's value, and this check
 * fails instead.
 */
#include <gtest/gtest.h>

#include "core/ParamIndex.h"
#include "core/Params.h"

// The engine's named indices must name the rows they claim to.
TEST (ParamIndex, NamesMatchTheTable)
{
    // Each pair is looked up by its id, so the order of this list has no effect; what counts is
    // that the id is the one the constant is meant for.
    const std::pair<int, const char*> names[] = {
        { mlx::pChord, "chord" },
        { mlx::pVoicing, "voicing" },
        { mlx::pInversion, "inversion" },
        { mlx::pOctave, "octave" },
        { mlx::pLowRoot, "low_root" },
        { mlx::pStrum, "strum" },
        { mlx::pHuman, "human" },
        { mlx::pPlayMode, "play_mode" },
        { mlx::pGlide, "glide" },
        { mlx::pVelocity, "velocity" },
        { mlx::pRootNote, "root_note" },
        { mlx::pSource, "source" },
        { mlx::pColor, "color" },
        { mlx::pDetune, "detune" },
        { mlx::pNoise, "noise" },
        { mlx::pDrift, "drift" },
        { mlx::pWidth, "width" },
        { mlx::pFilterType, "filter_type" },
        { mlx::pCutoff, "cutoff" },
        { mlx::pResonance, "resonance" },
        { mlx::pEnvAmount, "env_amount" },
        { mlx::pSnap, "snap" },
        { mlx::pAttack, "attack" },
        { mlx::pDecay, "decay" },
        { mlx::pSustain, "sustain" },
        { mlx::pRelease, "release" },
        { mlx::pMove, "move" },
        { mlx::pMoveRate, "move_rate" },
        { mlx::pDrive, "drive" },
        { mlx::pChorus, "chorus" },
        { mlx::pEchoSend, "echo_send" },
        { mlx::pEchoTime, "echo_time" },
        { mlx::pEchoHeads, "echo_heads" },
        { mlx::pEchoFeedback, "echo_feedback" },
        { mlx::pEchoTone, "echo_tone" },
        { mlx::pEchoWow, "echo_wow" },
        { mlx::pEchoWidth, "echo_width" },
        { mlx::pEchoToSpace, "echo_to_space" },
        { mlx::pSpaceSend, "space_send" },
        { mlx::pSpaceMode, "space_mode" },
        { mlx::pSpaceDecay, "space_decay" },
        { mlx::pSpaceSize, "space_size" },
        { mlx::pSpacePredelay, "space_predelay" },
        { mlx::pSpaceTone, "space_tone" },
        { mlx::pSpaceMod, "space_mod" },
        { mlx::pPump, "pump" },
        { mlx::pPumpRate, "pump_rate" },
        { mlx::pSeqOn, "seq_on" },
        { mlx::pSeqRate, "seq_rate" },
        { mlx::pSwing, "swing" },
        { mlx::pSeqTrigger, "seq_trigger" },
        { mlx::pVolume, "volume" },
        { mlx::pFilterCharacter, "filter_character" },
        { mlx::pFat, "fat" },
        { mlx::pSpaceVintage, "space_vintage" },
    };
    // This counts the pairs above, not the rows of the table. A new pair needs the number raised
    // with it, and a pair deleted by accident shows up here.
    ASSERT_EQ (std::size (names), 55u);
    // The loop goes on after a mismatch and prints the id, so a single row inserted in the table
    // shows as a run of failures that begins at the place of the shift.
    for (const auto& [index, id] : names)
        EXPECT_EQ (index, mlx::indexOf (id)) << id;
}
