#pragma once
// The one parser of the whole decimal numbers that the command line and the key
// script take: digits only, no sign, no blanks, nothing after them.
#include <charconv>
#include <cstdint>
#include <string_view>

namespace retrace::host {

inline bool parseUnsigned(std::string_view s, uint64_t& v) {
    if (s.empty()) return false;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    return ec == std::errc() && p == s.data() + s.size();
}

}  // namespace retrace::host
