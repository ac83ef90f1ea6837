/*
 * Throws the FatalError that toInt16 and toInt32 raise through realOverflow.
 */
#include "display/real.h"

#include "display/fatal.h"

namespace retrace {

void realOverflow() {
    throw FatalError("Overflow");
}

}  // namespace retrace
