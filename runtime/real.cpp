#include "runtime/real.h"

#include "runtime/fatal.h"

namespace retrace {

void realOverflow() {
    throw FatalError("Overflow");
}

}  // namespace retrace
