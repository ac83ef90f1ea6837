// XXH3 built for processors with AVX2 (the build gives this file -mavx2 on x86-64
// only): host/hash.cpp calls it where the processor has them. The same hash as the
// plain build's.
#if defined(RETRACE_HASH_AVX2_BUILD)
#include <cstddef>
#include <cstdint>

#include "xxhash.h"

namespace retrace::host {

uint64_t hashBytesAvx2(const void* data, std::size_t size) {
    return XXH3_64bits(data, size);
}

}  // namespace retrace::host
#endif
