/*
 * Turns a bad table index into a thrown FatalError and prints notes to standard error.
 */
#include "support/fatal.h"

#include <cstdio>

namespace retrace {

void subscriptOutOfRange(const std::string& what) {
    throw FatalError("Subscript out of range: " + what);
}

void developerNote(const std::string& note) {
    std::fputs(("retrace: " + note + "\n").c_str(), stderr);
}

}  // namespace retrace
