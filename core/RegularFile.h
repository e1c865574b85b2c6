#pragma once
// Opening a file the program reads from outside: at once and only when it
// is a regular file. A FIFO without a writer, a device or a directory where
// a clip, a picture, the title files or the settings should be is refused
// like a file that cannot be opened, instead of stopping the GUI thread in
// open() or read() for good.
//
// Header-only and free of Qt, so that the sound library, which links no Qt,
// opens its files the same way.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace RegularFile {

// A descriptor open for reading on a regular file, or -1. The file is
// opened non-blocking, so that a FIFO or a device cannot hold the call,
// looked at through the descriptor itself (nothing can be swapped in
// between), and switched back to blocking reads, which on a regular file
// never wait for a writer.
inline int Open(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        errno = EINVAL;
        return -1;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// The same as a binary stdio stream; null when refused.
inline std::FILE* OpenStream(const std::string& path)
{
    const int fd = Open(path);
    if (fd < 0) return nullptr;
    std::FILE* f = ::fdopen(fd, "rb");
    if (!f) ::close(fd);
    return f;
}

// Size of the open file in bytes; -1 on error.
inline int64_t Size(int fd)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0) return -1;
    return static_cast<int64_t>(st.st_size);
}

// Reads up to count bytes; fewer only at the end of the file; -1 on error.
inline int64_t Read(int fd, uint8_t* buffer, int64_t count)
{
    int64_t got = 0;
    while (got < count) {
        const ssize_t n = ::read(fd, buffer + got, static_cast<size_t>(count - got));
        if (n < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        if (n == 0) break;
        got += n;
    }
    return got;
}

// The whole file, when it is a regular file of at most maxBytes bytes and
// can be read to its end; nothing otherwise. Nothing is allocated for a
// file above the limit.
inline std::optional<std::vector<uint8_t>> ReadAll(const std::string& path, int64_t maxBytes)
{
    const int fd = Open(path);
    if (fd < 0) return std::nullopt;
    std::optional<std::vector<uint8_t>> result;
    const int64_t size = Size(fd);
    if (size >= 0 && size <= maxBytes) {
        std::vector<uint8_t> bytes(static_cast<size_t>(size));
        // A file that shrank meanwhile gives what it still holds.
        const int64_t got = Read(fd, bytes.data(), size);
        if (got >= 0) {
            bytes.resize(static_cast<size_t>(got));
            result = std::move(bytes);
        }
    }
    ::close(fd);
    return result;
}

// What lies at a path, found without opening it.
enum class Kind { Missing, Regular, Other };

inline Kind KindOf(const std::string& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return errno == ENOENT || errno == ENOTDIR ? Kind::Missing : Kind::Other;
    return S_ISREG(st.st_mode) ? Kind::Regular : Kind::Other;
}

}  // namespace RegularFile
