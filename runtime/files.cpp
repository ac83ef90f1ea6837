#include "runtime/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "support/fatal.h"

namespace retrace {

namespace {

constexpr uint64_t kBlockBytes = 4096;

// The errors of the file operations, as the demo's runtime names them, with the file
// and the system's own reason after the name.
[[noreturn]] void accessError(std::string_view name, const std::string& reason) {
    throw FatalError("Path/File access error: " + std::string(name) + ": " + reason);
}

[[noreturn]] void readError(std::string_view name, int error) {
    throw FatalError("Device I/O error: " + std::string(name) + ": " + std::strerror(error));
}

// Why a file that is there is not one the demo may read: only regular files are.
const char* notRegular(mode_t mode) {
    if (S_ISREG(mode)) return nullptr;
    if (S_ISDIR(mode)) return "is a directory, not a file";
    if (S_ISFIFO(mode)) return "is a pipe, not a file";
    if (S_ISSOCK(mode)) return "is a socket, not a file";
    return "is a device, not a file";
}

// A missing file, as DOS opens one for random access: created empty. Where it cannot
// be created (a read-only directory, a link to nowhere), it reads as empty all the
// same. O_EXCL: nothing is created through a link, nor over a file that appeared.
void createEmpty(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd >= 0) ::close(fd);
}

// The block of the file that holds byte `at`, read unless it is the one in memory.
void loadBlock(OpenFile& f, uint64_t at) {
    const uint64_t start = at / kBlockBytes * kBlockBytes;
    if (f.blockStart == start) return;
    f.block.resize(kBlockBytes);
    std::size_t got = 0;
    while (got < kBlockBytes) {
        const ssize_t n = ::pread(f.fd.get(), f.block.data() + got, kBlockBytes - got,
                                  static_cast<off_t>(start + got));
        if (n < 0) {
            if (errno == EINTR) continue;
            const int error = errno;
            f.block.clear();
            f.blockStart = UINT64_MAX;
            readError(f.name, error);
        }
        if (n == 0) break;  // the end of the file
        got += static_cast<std::size_t>(n);
    }
    f.block.resize(got);
    f.blockStart = start;
}

uint8_t byteAt(OpenFile& f, uint64_t at) {
    if (f.fd.get() < 0) return at < f.bytes.size() ? f.bytes[at] : 0;
    loadBlock(f, at);
    const uint64_t i = at - f.blockStart;
    return i < f.block.size() ? f.block[i] : 0;
}

}  // namespace

FileDescriptor::FileDescriptor(int fd) {
    if (fd < 0) return;
    owner_ = std::shared_ptr<const int>(new int(fd), [](const int* owned) {
        ::close(*owned);
        delete owned;
    });
}

void openFile(DisplayServices& services, std::string_view name, int number) {
    const std::filesystem::path path = services.dataDir / std::filesystem::path(std::string(name));
    OpenFile file;
    file.name = std::string(name);
    // What the name stands for is looked at before it is opened: opening a pipe for
    // reading would wait for a writer, and a device may never end.
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        if (errno != ENOENT) accessError(name, std::strerror(errno));
        createEmpty(path);
        services.files[number] = std::move(file);
        return;
    }
    if (const char* why = notRegular(st.st_mode)) accessError(name, why);
    // O_NONBLOCK: should the name have become a pipe since, the open does not wait.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (errno != ENOENT) accessError(name, std::strerror(errno));
        createEmpty(path);  // gone since: as missing
        services.files[number] = std::move(file);
        return;
    }
    file.fd = FileDescriptor(fd);
    if (::fstat(fd, &st) != 0) accessError(name, std::strerror(errno));
    if (const char* why = notRegular(st.st_mode)) accessError(name, why);
    services.files[number] = std::move(file);
}

void openMemoryFile(DisplayServices& services, std::vector<uint8_t> bytes, int number) {
    OpenFile file;
    file.bytes = std::move(bytes);
    services.files[number] = std::move(file);
}

std::vector<uint8_t> readBytes(DisplayServices& services, int number, int n) {
    auto it = services.files.find(number);
    if (it == services.files.end()) throw FatalError("Bad file name or number");
    OpenFile& f = it->second;
    std::vector<uint8_t> out(static_cast<std::size_t>(std::max(n, 0)), 0);
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = byteAt(f, static_cast<uint64_t>(f.position) + i);
    f.position += static_cast<uint32_t>(out.size());
    return out;
}

uint8_t readByte(DisplayServices& services, int number) {
    return readBytes(services, number, 1)[0];
}

uint16_t readWord(DisplayServices& services, int number) {
    const auto b = readBytes(services, number, 2);
    return static_cast<uint16_t>(b[0] | (b[1] << 8));
}

std::vector<uint8_t> readBytesAt(DisplayServices& services, int number, int32_t position, int n) {
    if (position < 1) throw FatalError("Bad record number");
    auto it = services.files.find(number);
    if (it == services.files.end()) throw FatalError("Bad file name or number");
    it->second.position = static_cast<uint32_t>(position - 1);
    return readBytes(services, number, n);
}

void closeFile(DisplayServices& services, int number) {
    services.files.erase(number);
}

OpenFile duplicateFile(const OpenFile& file) {
    return file;
}

}  // namespace retrace
