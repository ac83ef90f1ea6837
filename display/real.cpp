#include "display/real.h"

#include "display/fatal.h"

namespace retrace {

int16_t toInt16(long double x) {
    long double r = roundEven(x);
    if (!(r >= -32768.0L && r <= 32767.0L)) throw FatalError("Overflow");
    // r is whole already: lrint converts it as it stands, where a cast would switch
    // the FPU's rounding mode to truncation and back on every call.
    return static_cast<int16_t>(std::lrint(r));
}

int32_t toInt32(long double x) {
    long double r = roundEven(x);
    if (!(r >= -2147483648.0L && r <= 2147483647.0L)) throw FatalError("Overflow");
    return static_cast<int32_t>(std::lrint(r));
}

}  // namespace retrace
