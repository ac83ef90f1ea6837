// XXH3 built for a processor with wider vectors: the build compiles this file twice on
// x86-64 only (cmake/xxhash.cmake), once with -mavx2 as hashBytesAvx2 and once with
// -mavx512f as hashBytesAvx512, and host/hash.cpp calls the widest the processor has.
// The same hash as the plain build's.
#include <cstddef>
#include <cstdint>

#include "xxhash.h"

namespace retrace::host {

uint64_t RETRACE_HASH_WIDE_NAME(const void* data, std::size_t size) {
    return XXH3_64bits(data, size);
}

}  // namespace retrace::host
