/*
 * Zeroes a voice's filter memories for both channels, leaving acidHpCoef, phases and envelopes
 * untouched.
 */
#include "engine/SynthVoice.h"

#include <algorithm>

namespace mlx
{
void SynthVoice::clearFilterStates() noexcept
{
    std::fill (&ladderState[0][0], &ladderState[0][0] + 8, 0.0f);
    acidHpState[0] = acidHpState[1] = 0.0f;
    // Nested arrays lie contiguous, so 2 x 2 x 2 is eight floats.
    std::fill (&vintageState[0][0][0], &vintageState[0][0][0] + 8, 0.0f);
    std::fill (&svfState[0][0][0], &svfState[0][0][0] + 8, 0.0f);
    fatLow[0] = fatLow[1] = 0.0f;
    std::fill (&formantState[0][0], &formantState[0][0] + 6, 0.0f);
}
} // namespace mlx
