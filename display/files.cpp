#include "display/files.h"

#include <fstream>
#include <iterator>
#include <system_error>

#include "display/fatal.h"

namespace retrace {

void openFile(Services& sv, std::string_view name, int number) {
    const std::filesystem::path path = sv.dataDir / std::filesystem::path(std::string(name));
    OpenFile file;
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) {
        // As DOS opens a missing file for random access: created empty. Where it
        // cannot be created (a read-only directory), it reads as empty all the same.
        std::ofstream create(path, std::ios::binary);
    } else {
        std::ifstream in(path, std::ios::binary);
        if (in)
            file.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (in.bad()) file.bytes.clear();
    }
    sv.files[number] = std::move(file);
}

std::vector<uint8_t> readBytes(Services& sv, int number, int n) {
    auto it = sv.files.find(number);
    if (it == sv.files.end()) throw FatalError("Bad file name or number");
    OpenFile& f = it->second;
    std::vector<uint8_t> out(static_cast<std::size_t>(std::max(n, 0)), 0);
    for (std::size_t i = 0; i < out.size(); ++i) {
        const uint64_t at = static_cast<uint64_t>(f.position) + i;
        if (at < f.bytes.size()) out[i] = f.bytes[at];
    }
    f.position += static_cast<uint32_t>(out.size());
    return out;
}

uint8_t readByte(Services& sv, int number) {
    return readBytes(sv, number, 1)[0];
}

uint16_t readWord(Services& sv, int number) {
    const auto b = readBytes(sv, number, 2);
    return static_cast<uint16_t>(b[0] | (b[1] << 8));
}

std::vector<uint8_t> readBytesAt(Services& sv, int number, int32_t position, int n) {
    if (position < 1) throw FatalError("Bad record number");
    auto it = sv.files.find(number);
    if (it == sv.files.end()) throw FatalError("Bad file name or number");
    it->second.position = static_cast<uint32_t>(position - 1);
    return readBytes(sv, number, n);
}

void closeFile(Services& sv, int number) {
    sv.files.erase(number);
}

}  // namespace retrace
