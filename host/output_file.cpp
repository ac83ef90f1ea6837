/*
 * Blocks of bytes travel through a temporary file in the target's folder that is renamed into
 * place, while text lines go through stdio with a failure flag that stays set. The check made
 * before a run creates and removes a file with the same helper as the real write, so a folder that
 * refuses new files shows up early. reserveStandardStreams has to run before a LineOutput is
 * opened on "-", because open reads the flag it leaves.
 */
#include "host/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace retrace::host {

namespace {

// Remembered here because descriptor 1 is valid again once /dev/null has been opened on it.
bool stdoutWasClosed = false;

// Every byte, through interruptions and short writes; false with errno set.
bool writeAll(int fd, const void* data, std::size_t size) {
    const auto* p = static_cast<const uint8_t*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, p, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        // A short write is no error: with 10 bytes asked for and 4 taken, the loop goes on at
        // offset 4 with 6 left.
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// A new file beside `path` that no one else has: ".NAME.PID.N.tmp".
int createTemporary(const std::filesystem::path& path, std::string& temporary) {
    // Runs on across calls, so a second file made by this process gets another number at once.
    static unsigned counter = 0;
    // The temporary must share the target's folder, because rename cannot cross file systems; a
    // bare file name has an empty parent, hence ".".
    const std::filesystem::path dir = path.parent_path().empty() ? "." : path.parent_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = ".";
        name += path.filename().string();
        name += '.';
        name += std::to_string(::getpid());
        name += '.';
        name += std::to_string(counter++);
        name += ".tmp";
        temporary = (dir / name).string();
        // O_EXCL refuses a name that exists, so nobody's file is truncated. Only that refusal is
        // worth another number; after 100 of them errno still holds EEXIST for the caller.
        const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

std::string reason(int error) {
    return std::strerror(error);
}

}  // namespace

std::string writeWholeFile(const std::filesystem::path& path, const void* data, std::size_t size) {
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        if (S_ISDIR(st.st_mode)) return reason(EISDIR);
        const int fd = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) return reason(errno);
        const bool written = writeAll(fd, data, size);
        // Saved before close, which may change errno; an error from close is told only when the
        // write itself succeeded.
        const int error = errno;
        if (::close(fd) != 0 && written) return reason(errno);
        return written ? std::string() : reason(error);
    }
    std::string temporary;
    const int fd = createTemporary(path, temporary);
    if (fd < 0) return reason(errno);
    bool ok = writeAll(fd, data, size);
    int error = errno;
    // Some file systems report a failed write only at close, so this comes before the rename;
    // otherwise an incomplete file could replace a good one.
    if (::close(fd) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (ok && ::rename(temporary.c_str(), path.c_str()) != 0) {
        ok = false;
        error = errno;
    }
    if (!ok) {
        ::unlink(temporary.c_str());
        return reason(error);
    }
    return {};
}

std::string checkOutputPath(const std::filesystem::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return reason(EISDIR);
        // A device or a pipe is written straight, when the time comes.
        if (!S_ISREG(st.st_mode)) return {};
    } else if (errno != ENOENT) {
        return reason(errno);
    }
    // An existing regular file comes here too: it will be replaced by a rename, so its folder must
    // take a new file.
    std::string temporary;
    const int fd = createTemporary(path, temporary);
    if (fd < 0) return reason(errno);
    ::close(fd);
    ::unlink(temporary.c_str());
    return {};
}

void reserveStandardStreams() {
    // Upward order matters, as open gives the lowest free number: with 0 and 2 closed, the first
    // open returns 0 and the second 2.
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        if (fd == 1) stdoutWasClosed = true;
        // The lowest free number: this one.
        const int null = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (null >= 0 && null != fd) ::close(null);
    }
}

bool standardOutputWasClosed() {
    return stdoutWasClosed;
}

LineOutput::~LineOutput() {
    if (file_ && owned_) std::fclose(file_);
}

bool LineOutput::open(const std::string& path, std::string& error) {
    path_ = path;
    if (path == "-") {
        // Without this test the lines would vanish into /dev/null and count as written.
        if (standardOutputWasClosed()) {
            error = option_ + ": standard output is closed";
            return false;
        }
        file_ = stdout;
    } else {
        file_ = std::fopen(path.c_str(), "w");
        if (!file_) {
            error = option_ + ": cannot write '" + path + "': " + reason(errno);
            return false;
        }
        owned_ = true;
    }
    struct stat st {};
    // When fstat fails the kind of file is unknown, and each line is flushed to be on the safe
    // side.
    flushEachLine_ = linesAsTheyCome_ || ::fstat(::fileno(file_), &st) != 0 || !S_ISREG(st.st_mode);
    return true;
}

void LineOutput::report(int error) {
    if (failed_) return;
    failed_ = true;
    const std::string name = path_ == "-" ? "standard output" : "'" + path_ + "'";
    std::fprintf(stderr, "retrace: %s: cannot write %s: %s\n", option_.c_str(), name.c_str(),
                 reason(error).c_str());
}

bool LineOutput::writeLine(const std::string& line) {
    if (!file_ || failed_) return false;
    // Cleared so that a failure that sets no errno is reported as EIO, not with a stale reason.
    errno = 0;
    if (std::fputs(line.c_str(), file_) < 0 || std::fputc('\n', file_) == EOF ||
        (flushEachLine_ && std::fflush(file_) != 0)) {
        report(errno ? errno : EIO);
        return false;
    }
    return true;
}

bool LineOutput::close() {
    if (!file_) return !failed_;
    errno = 0;
    const bool flushed = std::fflush(file_) == 0 && !std::ferror(file_);
    int error = errno;
    bool closed = true;
    // Standard output is flushed but stays open, since this object did not open it.
    if (owned_) {
        closed = std::fclose(file_) == 0;
        if (!closed && flushed) error = errno;
    }
    file_ = nullptr;
    if (!flushed || !closed) report(error ? error : EIO);
    return !failed_;
}

}  // namespace retrace::host
