/*
 * Builds the bytes of a Matroska stream as strings, from the inside out: putId and putSize write
 * the front of an element, element adds a body, and unsignedElement makes a body from a number.
 * head() is written once at the start, then clusterHead() before each frame's bytes.
 */
#include "host/capture/matroska.h"

#include <cstring>

namespace retrace::host::matroska {

namespace {

// Matroska's pieces: an element is its ID, its size as a variable-length number, then
// its bytes.
void putSize(std::string& out, uint64_t size, int length = 0) {
    // Takes the shortest length that fits, leaving out the all-ones value, which means unknown:
    // 126 becomes FE, but 127 needs two bytes, 40 7F.
    if (length == 0) {
        length = 1;
        while (length < 8 && size >= (uint64_t{1} << (7 * length)) - 1) ++length;
    }
    for (int i = length - 1; i >= 0; --i) {
        auto byte = static_cast<uint8_t>(size >> (8 * i));
        // The position of the first set bit tells the reader the length: 80 for one byte, 40 for
        // two, 01 for eight.
        if (i == length - 1) byte |= static_cast<uint8_t>(0x80 >> (length - 1));
        out.push_back(static_cast<char>(byte));
    }
}
void putId(std::string& out, uint32_t id) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        // Leading zero bytes are skipped, so 0xE7 takes one byte and 0x4286 two.
        if (id >> shift) out.push_back(static_cast<char>(id >> shift & 255));
    }
}
std::string element(uint32_t id, const std::string& body) {
    std::string out;
    putId(out, id);
    putSize(out, body.size());
    return out + body;
}
std::string unsignedElement(uint32_t id, uint64_t value, int bytes = 0) {
    if (bytes == 0) {
        // Zero still takes one byte; 256 takes two, 01 00.
        bytes = 1;
        while (bytes < 8 && value >> (8 * bytes)) ++bytes;
    }
    std::string body;
    for (int i = bytes - 1; i >= 0; --i) body.push_back(static_cast<char>(value >> (8 * i) & 255));
    return element(id, body);
}

}  // namespace

std::string head(int width, int height, FrameRate rate) {
    const std::string ebml =
        element(0x1A45DFA3, unsignedElement(0x4286, 1) + unsignedElement(0x42F7, 1) +
                                unsignedElement(0x42F2, 4) + unsignedElement(0x42F3, 8) +
                                element(0x4282, "matroska") + unsignedElement(0x4287, 4) +
                                unsignedElement(0x4285, 2));
    std::string segment;
    putId(segment, 0x18538067);
    putSize(segment, (uint64_t{1} << 56) - 1, 8);  // all ones: unknown
    const std::string info =
        element(0x1549A966, unsignedElement(0x2AD7B1, 1) + element(0x4D80, "retrace") +
                                element(0x5741, "retrace"));
    // Chroma sited in the middle of its 2x2 block, as each sample is the block's mean.
    const std::string colour =
        element(0x55B0, unsignedElement(0x55B7, 2) + unsignedElement(0x55B8, 2));
    const std::string video =
        element(0xE0, unsignedElement(0xB0, static_cast<uint64_t>(width)) +
                          unsignedElement(0xBA, static_cast<uint64_t>(height)) +
                          element(0x2EB524, "I420") + colour);
    // Adding half the numerator rounds the frame's duration to the nearest nanosecond: 60/1 gives
    // 16666667. The numerator must not be zero.
    const std::string track = element(
        0xAE,
        unsignedElement(0xD7, 1) + unsignedElement(0x73C5, 1) + unsignedElement(0x83, 1) +
            unsignedElement(0x9C, 0) +
            unsignedElement(0x23E383, (rate.denominator * 1'000'000'000u + rate.numerator / 2) /
                                          rate.numerator) +
            element(0x86, "V_UNCOMPRESSED") + video);
    return ebml + segment + info + element(0x1654AE6B, track);
}

std::array<uint8_t, kClusterHead> clusterHead(uint64_t ns, std::size_t frameBytes) {
    std::string out;
    putId(out, 0x1F43B675);
    // Counts what follows in the cluster: 10 for the moment (ID, size, 8 bytes), 1 + 8 for the
    // block's ID and size, 4 for its own head, then the frame. 1000 frame bytes give 1023. The
    // fixed widths keep the head at 35 bytes for any moment or frame size.
    putSize(out, 10 + 1 + 8 + 4 + frameBytes, 8);
    out += unsignedElement(0xE7, ns, 8);
    putId(out, 0xA3);
    putSize(out, 4 + frameBytes, 8);
    // The length is given because the text holds zero bytes, at which a plain literal would end.
    out += std::string("\x81\x00\x00\x80", 4);  // track 1, at the cluster's moment, a key frame
    std::array<uint8_t, kClusterHead> bytes{};
    std::memcpy(bytes.data(), out.data(), bytes.size());
    return bytes;
}

}  // namespace retrace::host::matroska
