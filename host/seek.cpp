/*
 * Turns the text of a moment into a SeekMoment and back. Parsing first splits on a colon: text
 * with one can only be a virtual time, and the rest goes to parseWhen, with a leading "after-"
 * taken off beforehand. Failures come back as a message that quotes the text, not as an exception.
 */
#include "host/seek.h"

#include <cstdio>

#include "host/key_script.h"
#include "support/numbers.h"

namespace retrace::host {

namespace {

constexpr const char* kForms =
    "a moment is SCREEN+N, after-SCREEN+N (N frames after its enter or leave; SCREEN#k "
    "for its k-th run), a frame N, or a virtual time M:SS.S";

// "M:SS" or "M:SS.S..." (tenths and finer): whole nanoseconds.
bool parseVirtualTime(const std::string& text, uint64_t& ns) {
    const auto colon = text.find(':');
    if (colon == std::string::npos) return false;
    uint64_t minutes = 0, seconds = 0;
    std::string secondsText = text.substr(colon + 1);
    std::string fraction;
    if (const auto dot = secondsText.find('.'); dot != std::string::npos) {
        fraction = secondsText.substr(dot + 1);
        secondsText = secondsText.substr(0, dot);
        // Nine digits are the finest a nanosecond count can hold; "1:05." with nothing after the
        // dot is refused too.
        if (fraction.empty() || fraction.size() > 9) return false;
        for (char c : fraction)
            if (c < '0' || c > '9') return false;
    }
    // Seconds need both digits, so "1:5" fails. The cap on minutes keeps the nanoseconds far below
    // the 64-bit limit.
    if (!parseUnsigned(text.substr(0, colon), minutes) || secondsText.size() != 2 ||
        !parseUnsigned(secondsText, seconds) || seconds > 59 || minutes > 10000)
        return false;
    uint64_t fractionNs = 0;
    if (!fraction.empty()) {
        // Padding on the right gives the digits their place value: "25" becomes 250000000, a
        // quarter of a second. The digits were checked above, so the result of the parse is not
        // looked at.
        fraction.resize(9, '0');
        parseUnsigned(fraction, fractionNs);
    }
    ns = (minutes * 60 + seconds) * 1'000'000'000ull + fractionNs;
    return true;
}

}  // namespace

std::string virtualTimeText(uint64_t ns) {
    // Cuts off rather than rounds: 83,460,000,000 ns is 834 tenths, printed as "1:23.4".
    const uint64_t tenths = ns / 100'000'000ull;
    char text[32];
    std::snprintf(text, sizeof text, "%llu:%02llu.%llu",
                  static_cast<unsigned long long>(tenths / 600),
                  static_cast<unsigned long long>(tenths / 10 % 60),
                  static_cast<unsigned long long>(tenths % 10));
    return text;
}

std::string SeekMoment::text() const {
    switch (kind) {
        case Kind::Frame:
            return std::to_string(frame);
        case Kind::Time:
            return virtualTimeText(timeNs);
        case Kind::Enter:
        case Kind::Leave: {
            std::string text = kind == Kind::Leave ? "after-" : "";
            text += screen;
            if (occurrence > 1) {
                text += '#';
                text += std::to_string(occurrence);
            }
            text += '+';
            text += std::to_string(offset);
            return text;
        }
    }
    return {};
}

std::string parseSeekMoment(const std::string& text, SeekMoment& out) {
    const std::string bad = "bad moment '" + text + "': ";
    // Filled in apart from `out`, which stays untouched when the text is refused.
    SeekMoment m;
    if (text.find(':') != std::string::npos) {
        if (!parseVirtualTime(text, m.timeNs)) return bad + kForms;
        m.kind = SeekMoment::Kind::Time;
        out = m;
        return {};
    }
    std::string when = text;
    const bool after = when.rfind("after-", 0) == 0;
    if (after) when = when.substr(6);
    When w;
    if (std::string e = parseWhen(when, w); !e.empty()) {
        // An unknown screen says which screens there are; anything else, the forms.
        return bad + (e.rfind("unknown screen", 0) == 0 ? e : kForms);
    }
    if (w.frame) {
        // A frame number has no leave to count from, so "after-100" is refused.
        if (after) return bad + kForms;
        m.kind = SeekMoment::Kind::Frame;
        m.frame = *w.frame;
    } else {
        m.kind = after ? SeekMoment::Kind::Leave : SeekMoment::Kind::Enter;
        m.screen = w.screen;
        m.occurrence = w.occurrence;
        m.offset = w.offset;
    }
    out = m;
    return {};
}

}  // namespace retrace::host
