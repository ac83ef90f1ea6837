#pragma once
// Frame pacing and the skip protocol.
#include <cstdint>

#include "runtime/services.h"

namespace retrace {

// Wait while status bit 3 is 0 (until a vertical retrace starts), then while it is 1.
void retraceWait(DisplayServices& services);
// Only the first half: until a vertical retrace is under way.
void waitRetraceStart(DisplayServices& services);
// Only the second half: until the retrace in progress has ended.
void waitRetraceEnd(DisplayServices& services);
// Wait for the start of the next horizontal blanking: status bit 0 clear, then set.
void waitBlankingStart(DisplayServices& services);
// Only the first half: until the blanking in progress has ended (bit 0 clear).
void waitBlankingEnd(DisplayServices& services);
// Only the second half: until the beam is in a blanking (bit 0 set).
void waitBlanking(DisplayServices& services);

// Reads the keyboard port once; scan code 1 (Escape down) sets skipState to EscapeSeen.
void pollKeyboard(DisplayServices& services);

// n frames: each the retrace wait, a poll, and a return if Escape was seen.
void waitFrames(DisplayServices& services, int16_t n);

// The end of a screen's frame: the retrace wait, a poll while the skip state is
// Running, and true when the screen should return (Escape seen).
bool frameEndAndCheckSkip(DisplayServices& services);

}  // namespace retrace
