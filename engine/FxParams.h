#pragma once

// Rows of the parameter table the effects read from the block's snapshot.
namespace mlx::fx::param
{
constexpr int drive = 28;
constexpr int chorus = 29;
constexpr int echoSend = 30;
constexpr int echoTime = 31;
constexpr int echoHeads = 32;
constexpr int echoFeedback = 33;
constexpr int echoTone = 34;
constexpr int echoWow = 35;
constexpr int echoWidth = 36;
constexpr int echoToSpace = 37;
constexpr int spaceSend = 38;
constexpr int spaceMode = 39;
constexpr int spaceDecay = 40;
constexpr int spaceSize = 41;
constexpr int spacePredelay = 42;
constexpr int spaceTone = 43;
constexpr int spaceMod = 44;
constexpr int pump = 45;
constexpr int pumpRate = 46;
constexpr int volume = 51;
constexpr int spaceVintage = 54;
} // namespace mlx::fx::param
