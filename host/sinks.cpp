/*
 * Turns finished frames into outputs: raw and PNG dumps of listed frames, and lines of checksums
 * for chosen moments of the run. Moments given by frame number are looked up directly; those given
 * relative to a screen wait until that screen is entered or left, which fixes their frame number,
 * and are written when that frame ends. At the end, whatever is still waiting is reported as never
 * reached and fails the run. A file that cannot be written is marked on its sink, and during the
 * run it also throws QuitRequest to end it.
 */
#include "host/sinks.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <charconv>
#include <cinttypes>
#include <sstream>

#include "host/console.h"
#include "host/hash.h"
#include "host/image_io.h"
#include "host/output_file.h"
#include "pc/pc.h"
#include "support/fatal.h"

namespace retrace::host {

namespace {

// Padded to six digits so that names sort in frame order: frame 42 gives "frame-000042.png".
// Longer numbers simply widen the name.
std::string frameFileName(uint64_t frame, const char* extension) {
    char name[48];
    std::snprintf(name, sizeof name, "frame-%06" PRIu64 ".%s", frame, extension);
    return name;
}

}  // namespace

// The pixels are hashed as they lie in memory, four bytes each, lowest first: the same
// bytes on every machine the demo is built for.
static_assert(std::endian::native == std::endian::little);

// Keeps one word for each line plus a first word for the size, and hashes those words, so a
// changed line costs its own pixels and a pass over the words. A 320 by 200 picture has 201 words,
// the first 320 | 200 << 32. The result is thus a hash of hashes, not of the pixels in one run.
uint64_t PictureHasher::hash(const Picture& picture) {
    const auto height = static_cast<std::size_t>(picture.height);
    const auto width = static_cast<std::size_t>(picture.width);
    // Every line again for another picture, another size, or one that is not later.
    const bool whole = last_ != &picture || width_ != picture.width ||
                       words_.size() != height + 1 || picture.version < version_ ||
                       picture.lineVersions.size() != height;
    // The same picture, no line of it changed since: the same hash.
    if (!whole && picture.version == version_ && hashed_) return hash_;
    words_.resize(height + 1);
    words_[0] = static_cast<uint64_t>(static_cast<uint32_t>(picture.width)) |
                static_cast<uint64_t>(static_cast<uint32_t>(picture.height)) << 32;
    const bool flagged = picture.repeatsLineAbove.size() == height;
    for (std::size_t y = 0; y < height; ++y) {
        // Going from the top down matters: the word above is already up to date when it is copied.
        // This test comes before the version test, so a repeated line follows a change in the line
        // above whatever its own version says.
        if (y > 0 && flagged && picture.repeatsLineAbove[y]) {
            words_[y + 1] = words_[y];
        } else if (whole || picture.lineVersions[y] > version_) {
            words_[y + 1] = hashBytes(picture.pixels.data() + y * width, width * sizeof(Rgb6));
        }
    }
    // Noted only after the loop, which compares each line's version with that of the previous
    // call; set earlier, it would make changed lines look unchanged.
    last_ = &picture;
    version_ = picture.version;
    width_ = picture.width;
    hash_ = hashBytes(words_.data(), words_.size() * sizeof(uint64_t));
    hashed_ = true;
    return hash_;
}

// A new hasher holds no words yet, so nothing is reused from an earlier picture.
uint64_t pictureHash(const Picture& picture) {
    return PictureHasher{}.hash(picture);
}

std::vector<uint8_t> rawDump(const Pc& pc) {
    std::vector<uint8_t> out(pc.videoMemory(), pc.videoMemory() + 64000);
    // 64000 bytes of video memory and 768 of palette, three for each of 256 entries.
    out.reserve(64768);
    for (const DacEntry& e : pc.dac()) {
        out.push_back(e.red);
        out.push_back(e.green);
        out.push_back(e.blue);
    }
    return out;
}

// Only PNG files need the composed picture; raw dumps are taken from video memory and the palette,
// so they ask for none.
bool DumpSink::wantsPicture(uint64_t frameNumber) {
    return !pngDir_.empty() && frameListed(frames_, frameNumber);
}

void DumpSink::frameEnded(uint64_t frameNumber, const Picture* picture, Pc& pc) {
    if (!frameListed(frames_, frameNumber)) return;
    // A dump that cannot be written ends the run: the frames after it would be lost too.
    if (!rawDir_.empty()) {
        const auto bytes = rawDump(pc);
        const auto path = rawDir_ / frameFileName(frameNumber, "raw");
        if (std::string why = writeWholeFile(path, bytes.data(), bytes.size()); !why.empty()) {
            message("--dump-raw: cannot write " + path.string() + ": " + why);
            setOutputFailed();
            throw QuitRequest{kOutputFailedStatus};
        }
    }
    if (!pngDir_.empty() && picture) {
        std::string error;
        RgbImage image = fourByThree_ ? pictureToFourByThree(*picture, hideBorder_, nearest_)
                                      : pictureToImage(*picture);
        // Without a session the picture is written as it is; with one, the x-ray panel is added
        // while that view is on.
        if (session_) image = session_->explained(std::move(image), frameNumber);
        if (!writePng(pngDir_ / frameFileName(frameNumber, "png"), image, error)) {
            message("--dump-png: " + error);
            setOutputFailed();
            throw QuitRequest{kOutputFailedStatus};
        }
    }
}

// A listed frame the run never came to makes the program end with status 2, through failRun.
void DumpSink::finish(uint64_t framesCompleted) {
    if (outputFailed()) return;  // said already, and the frames after it lost
    const std::string unreached = unreachedFrames(frames_, framesCompleted);
    if (unreached.empty()) return;
    message("--dump-frames: never reached: " + unreached + " (the run ended after frame " +
            std::to_string(framesCompleted) + ")");
    if (session_) session_->failRun();
}

// Returns an empty string on success, else the message for the first bad item; the items before it
// are then already in `out`. "after-runHiddenPart+5" sets afterLeave and leaves "runHiddenPart+5"
// for parseWhen.
std::string parseMoments(const std::string& text, std::vector<Moment>& out) {
    std::stringstream ss(text);
    std::string item;
    while (std::getline(ss, item, ',')) {
        Moment m;
        if (item == "end") {
            m.atEnd = true;
        } else if (!item.empty() && (std::isdigit(static_cast<unsigned char>(item[0])) ||
                                     item.rfind("every ", 0) == 0)) {
            if (std::string e = parseFrameItem(item, m.frames); !e.empty()) return e;
            // Having `frame` set is what marks a moment as given by number; the sink's constructor
            // sorts by it.
            m.frame = m.frames.first;
        } else {
            std::string when = item;
            if (when.rfind("after-", 0) == 0) {
                m.afterLeave = true;
                when = when.substr(6);
            }
            if (std::string e = parseWhen(when, m); !e.empty()) return e;
            if (m.afterLeave && m.frame) return "'" + item + "' must name a screen";
            if (!m.frame && m.offset == 0) {
                return "'" + item + "': +0 is the frame that ended before the screen's change";
            }
        }
        out.push_back(m);
    }
    return {};
}

namespace {

const char* modeName(VideoMode mode) {
    switch (mode) {
        case VideoMode::Text80x25:
            return "text";
        case VideoMode::Vga320x200x256:
            return "320x200x256";
        case VideoMode::Vga640x480x16:
            return "640x480x16";
        case VideoMode::Cga320x200x4:
            return "320x200x4";
    }
    return "?";
}

// The first run of a screen has its bare name, the second "runHiddenPart#2".
std::string occurrenceLabel(const std::string& screen, int count) {
    std::string label = screen;
    if (count > 1) {
        label += '#';
        label += std::to_string(count);
    }
    return label;
}

}  // namespace

// Numbered moments go to frames_, which stays as it is for the whole run; screen-relative ones and
// "end" go to pending_.
ChecksumSink::ChecksumSink(Session& session, std::vector<Moment> moments,
                           std::unique_ptr<LineOutput> out)
    : session_(session), out_(std::move(out)) {
    for (auto& m : moments) {
        if (m.frame) {
            frames_.push_back(m.frames);
        } else {
            pending_.push_back(std::move(m));
        }
    }
}

// Does not return. It empties placed_ while frameEnded may be looping over it, which works only
// because the throw leaves that loop at once. failed_ keeps writeLast from reporting a second
// time.
void ChecksumSink::fail(const std::string& message) {
    host::message("--checksum-frames: " + message);
    failed_ = true;
    session_.failRun();
    pending_.clear();
    placed_.clear();
    throw QuitRequest{2};
}

// `frame` counts the frames completed at the change, so with 1200 completed a moment at +3 is
// placed on frame 1203. The label is built and the moment copied before the erase, which
// invalidates `m`.
void ChecksumSink::place(const Occurrence& at, bool afterLeave, uint64_t frame) {
    for (auto m = pending_.begin(); m != pending_.end();) {
        if (!m->frame && !m->atEnd && m->afterLeave == afterLeave && m->screen == at.screen &&
            m->occurrence == at.count) {
            const std::string label = (afterLeave ? "after-" : "") +
                                      occurrenceLabel(at.screen, at.count) + "+" +
                                      std::to_string(m->offset);
            placed_.push_back({frame + m->offset, label, *m});
            m = pending_.erase(m);
        } else {
            ++m;
        }
    }
}

void ChecksumSink::screenEntered(std::string_view name, uint64_t frame) {
    onScreen_ = Occurrence{std::string(name), session_.enterCount(name)};
    place(*onScreen_, false, frame);
}

void ChecksumSink::screenLeft(std::string_view name, uint64_t frame) {
    // Taken from onScreen_ before that is reset, so the leave carries the same count as its enter.
    lastLeft_ = onScreen_ ? *onScreen_ : Occurrence{std::string(name), session_.enterCount(name)};
    onScreen_.reset();
    place(*lastLeft_, true, frame);
}

// A screen-relative moment at +1 is the frame in progress when the screen is entered
// or left, whose picture may already have begun: while one is pending, every picture
// is composed.
bool ChecksumSink::wantsPicture(uint64_t frameNumber) {
    return frameListed(frames_, frameNumber) ||
           std::any_of(placed_.begin(), placed_.end(),
                       [&](const Placed& p) { return p.frame == frameNumber; }) ||
           std::any_of(pending_.begin(), pending_.end(),
                       [&](const Moment& m) { return !m.atEnd && m.offset == 1; });
}

namespace {

// " name=" and the 16 hex digits of `value`.
void appendHash(std::string& text, const char* name, uint64_t value) {
    static constexpr char kDigits[] = "0123456789abcdef";
    text += ' ';
    text += name;
    text += '=';
    char digits[16];
    // Filled from the last digit back, four bits at a time, with leading zeros kept: 0x1f ends in
    // "001f" after twelve more zeros.
    for (int i = 15; i >= 0; --i, value >>= 4) digits[i] = kDigits[value & 15];
    text.append(digits, sizeof digits);
}

}  // namespace

// Writes one line: label, frame, mode, then the hashes; a frame listed by number starts "120 120
// mode=". The picture's hash is left out when there is none. False means the line was not written
// and the sink is marked failed; the caller decides whether to quit.
bool ChecksumSink::write(const std::string& label, uint64_t frame, const Pc& pc,
                         const Picture* picture) {
    uint8_t palette[768];
    uint8_t* p = palette;
    for (const DacEntry& e : pc.dac()) {
        *p++ = e.red;
        *p++ = e.green;
        *p++ = e.blue;
    }
    // Put together in the same string each frame: no allocation once it has grown.
    std::string& text = line_;
    text.assign(label);
    text += ' ';
    char number[24];
    text.append(number, std::to_chars(number, number + sizeof number, frame).ptr);
    text += " mode=";
    text += modeName(pc.mode());
    appendHash(text, "framebuffer", hashBytes(pc.videoMemory(), 64000));
    appendHash(text, "palette", hashBytes(palette, sizeof palette));
    if (picture) appendHash(text, "picture", hasher_.hash(*picture));
    if (out_->writeLine(text)) return true;
    setOutputFailed();
    return false;
}

void ChecksumSink::frameEnded(uint64_t frameNumber, const Picture* picture, Pc& pc) {
    // Kept for the "end" line, which is written from finish, where no PC is passed in; the PC must
    // still exist then.
    pc_ = &pc;
    const bool listed = frameListed(frames_, frameNumber);
    // A frame listed by number, the usual case, after the moments placed on it.
    const auto writeListed = [&] {
        if (!listed) return;
        const std::string label = std::to_string(frameNumber);
        if (!picture) fail(label + " falls on frame " + label + ", whose picture was not composed");
        if (!write(label, frameNumber, pc, picture)) throw QuitRequest{kOutputFailedStatus};
    };
    if (placed_.empty()) {
        writeListed();
        return;
    }
    // Several moments may fall on one frame, and each gets its own line. Those for other frames
    // stay for later.
    for (auto p = placed_.begin(); p != placed_.end();) {
        if (p->frame != frameNumber) {
            ++p;
            continue;
        }
        const Moment& m = p->moment;
        // The messages are put together only for a moment that fails.
        const auto where = [&] {
            return p->label + " falls on frame " + std::to_string(frameNumber);
        };
        const auto showing = [&]() -> std::string {
            return onScreen_   ? occurrenceLabel(onScreen_->screen, onScreen_->count) + " is on"
                   : lastLeft_ ? "the driver is between screens, after " +
                                     occurrenceLabel(lastLeft_->screen, lastLeft_->count)
                               : "no screen has been entered yet";
        };
        // The offset may outlast the screen: "+500" on a screen left after 300 frames would
        // checksum something else, so it fails the run instead. An empty onScreen_ equals no
        // occurrence, so being between screens fails too. An after-leave moment needs the reverse:
        // no screen on, and the named one the last left.
        if (!m.frame) {
            const Occurrence named{m.screen, m.occurrence};
            if (!m.afterLeave && onScreen_ != named) fail(where() + ", where " + showing());
            if (m.afterLeave && (onScreen_ || lastLeft_ != named))
                fail(where() + ", where " + showing());
        }
        if (!picture) fail(where() + ", whose picture was not composed");
        if (!write(p->label, frameNumber, pc, picture)) throw QuitRequest{kOutputFailedStatus};
        p = placed_.erase(p);
    }
    writeListed();
}

// The file is closed even after a failed write, and a failure to close counts as failed output
// too.
void ChecksumSink::finish(uint64_t framesCompleted) {
    if (!outputFailed()) writeLast(framesCompleted);
    if (!out_->close()) setOutputFailed();
}

void ChecksumSink::writeLast(uint64_t framesCompleted) {
    if (failed_) return;
    const bool atEnd =
        std::any_of(pending_.begin(), pending_.end(), [](const Moment& m) { return m.atEnd; });
    // Gathers three kinds: moments placed on a frame that never came, listed numbers beyond the
    // end, and moments whose screen change never happened.
    std::string unreached;
    for (const auto& p : placed_) unreached += " " + p.label;
    std::string frames = unreachedFrames(frames_, framesCompleted);
    std::replace(frames.begin(), frames.end(), ',', ' ');
    if (!frames.empty()) unreached += " " + frames;
    for (const auto& m : pending_) {
        if (m.atEnd) {
            // "end" can be missed only when not a single frame ended, as pc_ is set by the first
            // one.
            if (!pc_) unreached += " end";
            continue;
        }
        unreached += ' ';
        if (m.frame) {
            unreached += std::to_string(*m.frame);
            continue;
        }
        if (m.afterLeave) unreached += "after-";
        unreached += occurrenceLabel(m.screen, m.occurrence);
        unreached += '+';
        unreached += std::to_string(m.offset);
    }
    if (!unreached.empty()) {
        message("--checksum-frames: never reached:" + unreached);
        failed_ = true;
        session_.failRun();
        return;
    }
    // Reached only when nothing was missed. It reads the PC as it stands now, and no picture is at
    // hand, so the line has no picture hash.
    if (atEnd && pc_) write("end", framesCompleted, *pc_, nullptr);
}

}  // namespace retrace::host
