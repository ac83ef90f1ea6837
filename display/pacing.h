#pragma once
// Frame pacing and the skip protocol.
#include <cstdint>

#include "display/services.h"

namespace retrace {

// Wait while status bit 3 is 0 (until a vertical retrace starts), then while it is 1.
void retraceWait(Services& sv);
// Only the first half: until a vertical retrace is under way.
void waitRetraceStart(Services& sv);
// Only the second half: until the retrace in progress has ended.
void waitRetraceEnd(Services& sv);
// Wait for the start of the next horizontal blanking: status bit 0 clear, then set.
void waitBlankingStart(Services& sv);

// Reads the keyboard port once; scan code 1 (Escape down) sets skipState to 1.
void pollKeyboard(Services& sv);

// n frames: each the retrace wait, a poll, and a return if skipState is 1.
void waitFrames(Services& sv, int16_t n);

// The end of a screen's frame: the retrace wait, a poll when skipState is 0, and
// true when the screen should return (skipState is 1).
bool frameEndAndCheckSkip(Services& sv);

}  // namespace retrace
