// One libFuzzer executable a target; RETRACE_FUZZ_TARGET names it at build time.
#include <cstdlib>

#include "fuzz/fuzz_targets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    static const retrace::fuzz::Target* target = retrace::fuzz::findTarget(RETRACE_FUZZ_TARGET);
    if (!target) std::abort();
    return target->run(*target, data, size);
}
