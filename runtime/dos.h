#pragma once
// The typed-key buffer, the command tail, the clock and the random generator.
#include <cstdint>
#include <string>

#include "runtime/services.h"

namespace retrace {

// The next typed key without waiting: "" when none, one character, or for an
// extended key two characters: code 0, then the scan code.
std::string readKey(DisplayServices& services);

// The command tail: leading blanks dropped, up to the first CR or NUL, a-z upper case.
std::string commandTail(const DisplayServices& services);

// Seconds since midnight as a single-precision real, in hundredths.
float clockSeconds(const DisplayServices& services);

// The exclusive-or of the two most significant 16-bit words of `value`'s double
// representation replaces bits 8..23 of the seed.
void seedRandom(DisplayServices& services, double value);
// seed = (seed * FD43FDh + C39EC3h) mod 2^24; returns seed / 2^24.
float random(DisplayServices& services);

}  // namespace retrace
