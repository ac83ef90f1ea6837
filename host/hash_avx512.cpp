// XXH3 built for processors with AVX-512 (the build gives this file -mavx512f on
// x86-64 only): host/hash.cpp calls it where the processor has them, before the AVX2
// copy. The same hash as the plain build's.
#if defined(RETRACE_HASH_AVX512_BUILD)
#include <cstddef>
#include <cstdint>

#include "xxhash.h"

namespace retrace::host {

uint64_t hashBytesAvx512(const void* data, std::size_t size) {
    return XXH3_64bits(data, size);
}

}  // namespace retrace::host
#endif
