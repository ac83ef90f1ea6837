/*
 * Chooses at each call the widest XXH3 build the processor supports, from flags set once at
 * start-up. The hash is the same whichever build runs, so checksums agree between machines.
 */
#include "host/hash.h"

#include "xxhash.h"

namespace retrace::host {

#ifdef RETRACE_HASH_AVX2
uint64_t hashBytesAvx2(const void* data, std::size_t size);
uint64_t hashBytesAvx512(const void* data, std::size_t size);

namespace {
const bool haveAvx512 = __builtin_cpu_supports("avx512f");
const bool haveAvx2 = __builtin_cpu_supports("avx2");
}  // namespace
#endif

uint64_t hashBytes(const void* data, std::size_t size) {
#ifdef RETRACE_HASH_AVX2
    if (haveAvx512) return hashBytesAvx512(data, size);
    if (haveAvx2) return hashBytesAvx2(data, size);
#endif
    return XXH3_64bits(data, size);
}

}  // namespace retrace::host
