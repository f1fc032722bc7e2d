#pragma once
// Little-endian bytes of an MS-NRBF stream: a bounded reader that can never
// step past its input, and an appending writer.
//
// The reader's error is sticky: the first failure is kept, and every later
// read returns zero or an empty view without moving. Parsers check ok() at
// the head of each loop rather than after every read, and a failure can
// never turn into an out-of-bounds access.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/storage/nrbf_result.h"

namespace engine::nrbf {

// Longest text a length prefix can announce.
inline constexpr int64_t kMaxStringLength = 0x7FFFFFFF;

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool IsValidUtf8(std::string_view text);

class ByteReader {
public:
    explicit ByteReader(std::string_view bytes) : bytes_(bytes) {}

    size_t offset() const { return offset_; }
    size_t remaining() const { return bytes_.size() - offset_; }
    bool AtEnd() const { return offset_ == bytes_.size(); }
    bool ok() const { return !failed_; }
    const Error& error() const { return error_; }

    // `what` names the field in the error when the stream ends inside it.
    uint8_t ReadByte(std::string_view what);
    int32_t ReadInt32(std::string_view what);
    int64_t ReadInt64(std::string_view what);
    uint32_t ReadUInt32(std::string_view what);
    uint64_t ReadUInt64(std::string_view what);
    std::string_view ReadBytes(size_t count, std::string_view what);
    // A LengthPrefixedString: 7-bit length (at most five bytes, at most
    // kMaxStringLength, and refused past kMaxStringBytes before anything
    // is read), then that many bytes of valid UTF-8.
    std::string_view ReadString(std::string_view what);

    // Fails unless `count` items of at least `minItemSize` bytes each can
    // still follow. Call it before reserving room for `count` items.
    bool CheckFits(int64_t count, size_t minItemSize, std::string_view what);

    // Keeps the first failure only; later ones follow from it.
    void Fail(size_t offset, std::string message, Error::Kind kind = Error::Kind::Damaged);

private:
    bool Take(size_t count, std::string_view what);

    std::string_view bytes_;
    size_t offset_ = 0;
    bool failed_ = false;
    Error error_;
};

class ByteWriter {
public:
    void WriteByte(uint8_t value) { bytes_.push_back(static_cast<char>(value)); }
    void WriteInt32(int32_t value) { WriteUInt32(static_cast<uint32_t>(value)); }
    void WriteInt64(int64_t value) { WriteUInt64(static_cast<uint64_t>(value)); }
    void WriteUInt32(uint32_t value);
    void WriteUInt64(uint64_t value);
    // Writes the length prefix and the bytes. The caller has checked that
    // the text is valid UTF-8 and no longer than kMaxStringLength.
    void WriteString(std::string_view text);

    const std::string& bytes() const { return bytes_; }
    std::string Take() { return std::move(bytes_); }

private:
    std::string bytes_;
};

}  // namespace engine::nrbf
