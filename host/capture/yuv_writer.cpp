#include "host/capture/yuv_writer.h"

#include <cerrno>
#include <cstring>

#include "host/capture/matroska.h"
#include "host/capture/yuv.h"

namespace retrace::host {

bool YuvWriter::open(const std::string& path, int width, int height, FrameRate rate,
                     std::string& error, Stream stream) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
        error = "cannot write '" + path + "': " + std::strerror(errno);
        return false;
    }
    open(file, width, height, rate, stream);
    return true;
}

void YuvWriter::open(std::FILE* file, int width, int height, FrameRate rate, Stream stream) {
    out_.openFile(file);
    start(width, height, rate, stream);
}

void YuvWriter::openPipe(int fd, int width, int height, FrameRate rate, Stream stream) {
    out_.openPipe(fd);
    start(width, height, rate, stream);
}

void YuvWriter::start(int width, int height, FrameRate rate, Stream stream) {
    width_ = width;
    height_ = height;
    rate_ = rate;
    stream_ = stream;
    const std::size_t bytes = YuvLayout{width, height}.frameBytes();
    std::string header;
    if (stream == Stream::Matroska) {
        out_.setFrame(bytes, "");
        header = matroska::head(width, height, rate);
    } else {
        out_.setFrame(bytes, "FRAME\n");
        char line[128];
        const int n =
            std::snprintf(line, sizeof line, "YUV4MPEG2 W%d H%d F%llu:%llu Ip A1:1 C420jpeg\n",
                          width, height, static_cast<unsigned long long>(rate.numerator),
                          static_cast<unsigned long long>(rate.denominator));
        header.assign(line, static_cast<std::size_t>(n));
    }
    // A failure here shows at the first frame.
    headerFailed_ = !out_.writeOnce(header.data(), header.size());
}

bool YuvWriter::writeFrame(const uint32_t* pixels) {
    if (!out_.isOpen()) return false;
    convert(pixels, nullptr);
    return writeConverted();
}

bool YuvWriter::convert(const uint32_t* pixels, const uint32_t* previous) {
    const YuvLayout layout{width_, height_};
    // Into a free buffer; the frame converted last is in another one when the frames
    // are lent to a pipe, and then the rows that did not change are copied from it.
    const uint8_t* before = out_.last();
    uint8_t* frame = out_.fill();
    if (!before) previous = nullptr;
    if (before == frame) before = nullptr;
    // A pair of rows equal to the frame before keeps what was converted for it.
    bool changed = !previous;
    for (int cy = 0; cy < layout.chromaHeight(); ++cy) {
        if (previous && sameRowPair(layout, pixels, previous, cy)) {
            if (before) copyRowPair(layout, before, frame, cy);
            continue;
        }
        changed = true;
        convertRowPair(layout, pixels, frame, cy);
    }
    return changed;
}

bool YuvWriter::writeConverted() {
    return !headerFailed_ && stream_ == Stream::Y4m && out_.send();
}

bool YuvWriter::writeConvertedAt(uint64_t index) {
    if (headerFailed_ || stream_ != Stream::Matroska) return false;
    // Frame n's moment, n periods in, to the nearest nanosecond: close enough for the
    // reader to place it on the video's exact frame grid again. Whole multiples of
    // the rate's numerator apart, so that nothing overflows.
    const uint64_t whole = index / rate_.numerator, part = index % rate_.numerator;
    const uint64_t ns =
        whole * rate_.denominator * 1'000'000'000u +
        (part * rate_.denominator * 1'000'000'000u + rate_.numerator / 2) / rate_.numerator;
    const auto head = matroska::clusterHead(ns, YuvLayout{width_, height_}.frameBytes());
    return out_.send(head.data(), head.size());
}

bool YuvWriter::close() {
    if (!out_.isOpen()) return true;
    return out_.close();
}

}  // namespace retrace::host
