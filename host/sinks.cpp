#include "host/sinks.h"

#include <algorithm>
#include <cinttypes>
#include <sstream>

#include "display/fatal.h"
#include "display/pc.h"
#include "host/image_io.h"

namespace retrace::host {

namespace {

std::string frameFileName(uint64_t frame, const char* extension) {
    char name[48];
    std::snprintf(name, sizeof name, "frame-%06" PRIu64 ".%s", frame, extension);
    return name;
}

}  // namespace

uint64_t fnv1a(const uint8_t* data, std::size_t size) {
    uint64_t h = 0xcbf29ce484222325ull;
    for (std::size_t i = 0; i < size; ++i) {
        h ^= data[i];
        h *= 0x100000001b3ull;
    }
    return h;
}

std::vector<uint8_t> rawDump(const Pc& pc) {
    std::vector<uint8_t> out(pc.videoMemory(), pc.videoMemory() + 64000);
    out.reserve(64768);
    for (const DacEntry& e : pc.dac()) {
        out.push_back(e.red);
        out.push_back(e.green);
        out.push_back(e.blue);
    }
    return out;
}

bool DumpSink::wantsPicture(uint64_t frameNumber) const {
    return !pngDir_.empty() && frameListed(frames_, frameNumber);
}

void DumpSink::frameEnded(uint64_t frameNumber, const Picture* picture, Pc& pc) {
    if (!frameListed(frames_, frameNumber)) return;
    if (!rawDir_.empty()) {
        const auto bytes = rawDump(pc);
        const auto path = rawDir_ / frameFileName(frameNumber, "raw");
        std::FILE* f = std::fopen(path.c_str(), "wb");
        if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) {
            if (f) std::fclose(f);
            std::fprintf(stderr, "retrace: cannot write %s\n", path.c_str());
            throw QuitRequest{1};
        }
        std::fclose(f);
    }
    if (!pngDir_.empty() && picture) {
        std::string error;
        if (!writePng(pngDir_ / frameFileName(frameNumber, "png"), pictureToImage(*picture),
                      error)) {
            std::fprintf(stderr, "retrace: %s\n", error.c_str());
            throw QuitRequest{1};
        }
    }
}

ChecksumSink::~ChecksumSink() {
    if (out_) std::fclose(out_);
}

std::string parseMoments(const std::string& text, std::vector<When>& out) {
    std::stringstream ss(text);
    std::string item;
    while (std::getline(ss, item, ',')) {
        When w;
        if (std::string e = parseWhen(item, w); !e.empty()) return e;
        out.push_back(w);
    }
    return {};
}

void ChecksumSink::screenEntered(std::string_view name, uint64_t frame) {
    auto it = std::find_if(enters_.begin(), enters_.end(),
                           [&](const auto& p) { return p.first == name; });
    const int count = it == enters_.end() ? 1 : ++it->second;
    if (it == enters_.end()) enters_.emplace_back(std::string(name), 1);
    for (auto w = pending_.begin(); w != pending_.end();) {
        if (!w->frame && w->screen == name && w->occurrence == count) {
            std::string label = w->screen + (count > 1 ? "#" + std::to_string(count) : "") + "+" +
                                std::to_string(w->offset);
            placed_.push_back({frame + w->offset, label});
            w = pending_.erase(w);
        } else {
            ++w;
        }
    }
}

void ChecksumSink::frameEnded(uint64_t frameNumber, const Picture*, Pc& pc) {
    for (auto w = pending_.begin(); w != pending_.end();) {
        if (w->frame && *w->frame == frameNumber) {
            placed_.push_back({frameNumber, std::to_string(frameNumber)});
            w = pending_.erase(w);
        } else {
            ++w;
        }
    }
    for (auto p = placed_.begin(); p != placed_.end();) {
        if (p->frame != frameNumber) {
            ++p;
            continue;
        }
        const auto bytes = rawDump(pc);
        std::fprintf(out_, "%s %" PRIu64 " framebuffer=%016" PRIx64 " palette=%016" PRIx64 "\n",
                     p->label.c_str(), frameNumber, fnv1a(bytes.data(), 64000),
                     fnv1a(bytes.data() + 64000, 768));
        std::fflush(out_);
        p = placed_.erase(p);
    }
}

void ProgressSink::frameEnded(uint64_t frameNumber, const Picture*, Pc& pc) {
    const auto now = std::chrono::steady_clock::now();
    if (shown_ && now - lastShown_ < std::chrono::milliseconds(200)) return;
    lastShown_ = now;
    shown_ = true;
    const double virtualSeconds = static_cast<double>(pc.nowNs()) / 1e9;
    const double realSeconds = std::chrono::duration<double>(now - start_).count();
    std::fprintf(stderr, "\r\033[K%-18s frame %7" PRIu64 "  %8.2f s  %6.1fx",
                 session_.currentScreen().c_str(), frameNumber, virtualSeconds,
                 realSeconds > 0 ? virtualSeconds / realSeconds : 0.0);
    std::fflush(stderr);
}

void ProgressSink::finish(uint64_t) {
    if (shown_) std::fputs("\r\033[K", stderr);
}

}  // namespace retrace::host
