#pragma once

#include <cstdint>
#include <iterator>

// The raw-MIDI fuzz target reads its input as a script for one processor. Two bytes
// first: the sample rate (see rateFor) and the prepared block size (an index into the
// table below, modulo its size). Then operations, each one byte (its value modulo 6
// picks it) and its operands; a script that ends early reads zeros.
//   event      1 byte delay after the previous event (the first counts from sample -32
//              of the next block), 1 byte length (modulo 16), then that many raw bytes
//   automate   1 byte parameter (modulo the count), 4 bytes float as the host's value
//   play head  1 byte kind (modulo 4: none, no position, stopped, playing), 8 bytes
//              tempo and 8 bytes quarter-note position, both doubles
//   block      2 bytes size (little-endian, modulo 1025), 1 byte flags (bit 0: bypassed)
//   prepare    1 byte rate, 1 byte size index (at most maxPrepares in a script)
namespace midiscript
{
enum Op : std::uint8_t
{
    event = 0,
    event2 = 1,
    automate = 2,
    playHead = 3,
    block = 4,
    prepare = 5,
    numOps = 6
};

constexpr double rates[] { 8000.0, 22050.0, 44100.0, 48000.0, 96000.0, 192000.0 };
constexpr int preparedSizes[] { 1, 32, 64, 256, 512, 1024 };

// A rate byte below the number of rates picks that rate, any other the first. A script's
// cost is mostly the processor's preparation, which fills delay lines a fixed number of
// seconds long, some 30 times more samples at 192 kHz than at 8 kHz: so most scripts run
// at the lowest rate, and every other rate is a byte value away.
constexpr double rateFor (std::uint8_t b)
{
    return b < std::size (rates) ? rates[b] : rates[0];
}

// Preparations after the first one.
constexpr int maxPrepares = 2;
} // namespace midiscript
