/*
 * Runs one voice's envelopes as the single-lane case of shared steps.
 */
#include "engine/SynthEnvelope.h"

#include "engine/kernels/SynthEnvelopeSteps.h"

namespace mlx
{
void runEnvelope (EnvelopeRun& run, const EnvelopeSteps& steps) noexcept
{
    runEnvelopeLanes<float> (&run, 1, steps);
}
} // namespace mlx
