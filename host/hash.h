#pragma once
// The checksums' hash: 64-bit XXH3.
#include <cstddef>
#include <cstdint>

namespace retrace::host {

// The 64-bit XXH3 of `size` bytes.
uint64_t hashBytes(const void* data, std::size_t size);

}  // namespace retrace::host
