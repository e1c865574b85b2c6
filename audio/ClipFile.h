#pragma once
// The file access of the clip loader, kept behind two small interfaces so
// that tests can hand in files of their own.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

class ClipReader {
public:
    virtual ~ClipReader() = default;
    // Reads up to size bytes; returns how many came back.
    virtual size_t Read(void* data, size_t size) = 0;
    // Bytes between the read position and the end of the file, when the
    // file can tell.
    virtual std::optional<uint64_t> BytesLeft() = 0;
};

class ClipWriter {
public:
    virtual ~ClipWriter() = default;
    // Writes size bytes; returns how many were written.
    virtual size_t Write(const void* data, size_t size) = 0;
};

// A clip file on disk, buffered; closed when the object goes.
class StdioClipFile : public ClipReader, public ClipWriter {
public:
    StdioClipFile() = default;
    ~StdioClipFile() override;
    StdioClipFile(const StdioClipFile&) = delete;
    StdioClipFile& operator=(const StdioClipFile&) = delete;

    // Only a regular file opens; a FIFO, a device or a folder fails at once.
    bool OpenForReading(const std::string& path);
    bool OpenForWriting(const std::string& path);
    bool IsOpen() const { return m_file != nullptr; }
    void Close();

    size_t Read(void* data, size_t size) override;
    std::optional<uint64_t> BytesLeft() override;
    size_t Write(const void* data, size_t size) override;

private:
    std::FILE* m_file = nullptr;
};

// Reads the 4-byte little-endian data length at the start of a clip file.
// False when fewer than 4 bytes come back.
bool ReadClipHeader(ClipReader& file, uint32_t& dataLength);
