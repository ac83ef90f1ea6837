/*
 * Turns the PC's typed keys, raw command tail and time of day into values a program can use, and
 * runs a 24-bit random generator whose whole state is the seed in DisplayServices.
 */
#include "runtime/dos.h"

#include <cmath>
#include <cstring>

#include "runtime/real.h"

namespace retrace {

std::string readKey(DisplayServices& services) {
    const auto key = services.pc.takeTypedKey();
    if (!key) return {};
    // The low byte is the character; 0 or E0h there marks an extended key, whose scan code is in
    // the high byte.
    const char ascii = static_cast<char>(*key & 0xFF);
    if (ascii != 0 && static_cast<uint8_t>(ascii) != 0xE0) return std::string(1, ascii);
    return std::string{'\0', static_cast<char>(*key >> 8)};
}

std::string commandTail(const DisplayServices& services) {
    const std::string& raw = services.rawCommandTail;
    std::size_t start = raw.find_first_not_of(' ');
    if (start == std::string::npos) return {};
    std::string out;
    for (std::size_t i = start; i < raw.size(); ++i) {
        const char c = raw[i];
        if (c == '\r' || c == '\0') break;
        out += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    }
    return out;
}

float clockSeconds(const DisplayServices& services) {
    // The time of day in whole hundredths, as the DOS clock gives it.
    const double hundredths = std::floor(services.pc.timeOfDaySeconds() * 100.0 + 1e-7);
    const long long h = static_cast<long long>(hundredths);
    const long long seconds = h / 100;
    return toSingle(Real(seconds) + Real(h % 100) / 100);
}

void seedRandom(DisplayServices& services, double value) {
    uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    const uint32_t top = static_cast<uint32_t>(bits >> 48) & 0xFFFF;
    const uint32_t next = static_cast<uint32_t>(bits >> 32) & 0xFFFF;
    const uint32_t mixed = top ^ next;
    // The low 8 bits survive, so the same value seeds differently after different earlier draws.
    services.randomSeed = (mixed << 8) | (services.randomSeed & 0xFF);
}

float random(DisplayServices& services) {
    services.randomSeed = static_cast<uint32_t>(
        (static_cast<uint64_t>(services.randomSeed) * 0xFD43FD + 0xC39EC3) & 0xFFFFFF);
    // A 24-bit seed fits a float exactly, so the result stays below 1.
    return static_cast<float>(services.randomSeed) / 16777216.0f;
}

}  // namespace retrace
