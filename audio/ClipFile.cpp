/*
 * Reads and writes clip files through a stdio stream that StdioClipFile owns, and decodes the
 * length that starts a clip. ReadClipHeader takes its bytes from the current position, so it has
 * to come before any other read of the file. Without an open stream, reads and writes return 0 and
 * BytesLeft has no value.
 */
#include "audio/ClipFile.h"

#include <sys/types.h>

#include "core/RegularFile.h"

namespace {
// 64-bit positions, for clip files of any size.
int64_t Tell(std::FILE* f) { return ftello(f); }
bool Seek(std::FILE* f, int64_t offset, int whence) { return fseeko(f, static_cast<off_t>(offset), whence) == 0; }
}  // namespace

StdioClipFile::~StdioClipFile() { Close(); }

bool StdioClipFile::OpenForReading(const std::string& path)
{
    Close();
    // Never blocks: anything but a regular file is refused as missing.
    m_file = RegularFile::OpenStream(path);
    return m_file != nullptr;
}

bool StdioClipFile::OpenForWriting(const std::string& path)
{
    // The old stream goes first, so a failed open leaves the object closed rather than on the
    // former file.
    Close();
    m_file = std::fopen(path.c_str(), "wb");
    return m_file != nullptr;
}

void StdioClipFile::Close()
{
    if (m_file) std::fclose(m_file);
    m_file = nullptr;
}

size_t StdioClipFile::Read(void* data, size_t size)
{
    if (!m_file || size == 0) return 0;
    return std::fread(data, 1, size, m_file);
}

std::optional<uint64_t> StdioClipFile::BytesLeft()
{
    if (!m_file) return std::nullopt;
    const int64_t here = Tell(m_file);
    // Measured by going to the end and back: in a file of 1004 bytes, 1000 are left after the
    // 4-byte header. If the way back fails there is no answer, as the read position is then
    // unknown.
    if (here < 0 || !Seek(m_file, 0, SEEK_END)) return std::nullopt;
    const int64_t end = Tell(m_file);
    if (!Seek(m_file, here, SEEK_SET) || end < here) return std::nullopt;
    return static_cast<uint64_t>(end - here);
}

size_t StdioClipFile::Write(const void* data, size_t size)
{
    if (!m_file || size == 0) return 0;
    return std::fwrite(data, 1, size, m_file);
}

bool ReadClipHeader(ClipReader& file, uint32_t& dataLength)
{
    unsigned char b[4];
    if (file.Read(b, 4) != 4) return false;
    // Each byte is widened before its shift, so a high top byte cannot reach a sign bit. Bytes 10
    // 27 00 00 (hex) give 10000.
    dataLength = static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
                 static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[3]) << 24;
    return true;
}
