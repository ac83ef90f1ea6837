/*
 * Throws the FatalError that keeps toInt16 and toInt32 from returning out-of-range values.
 */
#include "runtime/real.h"

#include "support/fatal.h"

namespace retrace {

void realOverflow() {
    throw FatalError("Overflow");
}

}  // namespace retrace
