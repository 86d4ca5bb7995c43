#include "engine/MidiOutBuffer.h"

namespace mlx
{
void MidiOutBuffer::prepare()
{
    out.clear();
    spare.clear();
    out.ensureSize ((size_t) capacityBytes);
    spare.ensureSize ((size_t) capacityBytes);
    ours[0] = out.data.getRawDataPointer();
    ours[1] = spare.data.getRawDataPointer();
}

juce::MidiBuffer& MidiOutBuffer::start() noexcept
{
    out.clear();
    return out;
}

void MidiOutBuffer::handOver (juce::MidiBuffer& host) noexcept
{
    host.swapWith (out);
    // After the first block the host holds one full-sized storage and we the other;
    // the host's original storage is parked in the spare for good.
    if (! isOurs (out) && isOurs (spare))
        out.swapWith (spare);
}

bool MidiOutBuffer::isOurs (const juce::MidiBuffer& b) const noexcept
{
    const void* p = b.data.getRawDataPointer();
    return p != nullptr && (p == ours[0] || p == ours[1]);
}
} // namespace mlx
