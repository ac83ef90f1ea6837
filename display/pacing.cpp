/*
 * Busy-waits on the input status port, where each read also moves the virtual clock on, so frames
 * are composed while the loops spin. A skip request is kept in sv.skipState.
 */
#include "display/pacing.h"

namespace retrace {

void waitRetraceStart(Services& sv) {
    while ((sv.pc.in(port::inputStatus1)&status::verticalRetrace) == 0) {
    }
}

void waitRetraceEnd(Services& sv) {
    while ((sv.pc.in(port::inputStatus1)&status::verticalRetrace) != 0) {
    }
}

void retraceWait(Services& sv) {
    // A call made during a retrace passes this at once and returns when that same retrace ends.
    waitRetraceStart(sv);
    waitRetraceEnd(sv);
}

void waitBlankingEnd(Services& sv) {
    while ((sv.pc.in(port::inputStatus1)&status::displayDisabled) != 0) {
    }
}

void waitBlanking(Services& sv) {
    while ((sv.pc.in(port::inputStatus1)&status::displayDisabled) == 0) {
    }
}

void waitBlankingStart(Services& sv) {
    waitBlankingEnd(sv);
    waitBlanking(sv);
}

void pollKeyboard(Services& sv) {
    if (sv.pc.in(port::keyboardData) == 1) sv.skipState = SkipState::EscapeSeen;
}

void waitFrames(Services& sv, int16_t n) {
    // With EscapeSeen already set, one frame still passes before the return; n of 0 or less waits
    // for none.
    for (int i = 1; i <= n; ++i) {
        retraceWait(sv);
        pollKeyboard(sv);
        if (sv.skipState == SkipState::EscapeSeen) return;
    }
}

bool frameEndAndCheckSkip(Services& sv) {
    retraceWait(sv);
    if (sv.skipState == SkipState::Running) pollKeyboard(sv);
    return sv.skipState == SkipState::EscapeSeen;
}

}  // namespace retrace
