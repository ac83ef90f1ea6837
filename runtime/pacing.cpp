/*
 * Paces the program by polling the display's status port and watches the keyboard between frames.
 * Waits spin on one status bit; the frame functions build on them and report Escape through the
 * shared skipState, which callers must check to stop early.
 */
#include "runtime/pacing.h"

namespace retrace {

void waitRetraceStart(DisplayServices& services) {
    services.pc.pollStatusUntil(status::verticalRetrace, status::verticalRetrace);
}

void waitRetraceEnd(DisplayServices& services) {
    services.pc.pollStatusUntil(status::verticalRetrace, 0);
}

void retraceWait(DisplayServices& services) {
    waitRetraceStart(services);
    waitRetraceEnd(services);
}

void waitBlankingEnd(DisplayServices& services) {
    services.pc.pollStatusUntil(status::displayDisabled, 0);
}

void waitBlanking(DisplayServices& services) {
    services.pc.pollStatusUntil(status::displayDisabled, status::displayDisabled);
}

void waitBlankingStart(DisplayServices& services) {
    // Clearing first means a call made during a blanking waits for the next one.
    waitBlankingEnd(services);
    waitBlanking(services);
}

void pollKeyboard(DisplayServices& services) {
    if (services.pc.in(port::keyboardData) == 1) services.skipState = SkipState::EscapeSeen;
}

void waitFrames(DisplayServices& services, int16_t n) {
    // With n of 0 or less there is no wait and no poll.
    for (int i = 1; i <= n; ++i) {
        retraceWait(services);
        pollKeyboard(services);
        if (services.skipState == SkipState::EscapeSeen) return;
    }
}

bool frameEndAndCheckSkip(DisplayServices& services) {
    retraceWait(services);
    // Polling only while Running leaves any other skip state untouched.
    if (services.skipState == SkipState::Running) pollKeyboard(services);
    return services.skipState == SkipState::EscapeSeen;
}

}  // namespace retrace
