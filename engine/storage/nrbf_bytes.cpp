/*
 * Reads and writes the little-endian integers and length-prefixed strings of a record stream.
 * Reads reach the input through Take, which compares the count with the bytes left before offset_
 * moves; on a shortfall Fail records the error and the read returns zero or an empty view.
 * ReadString combines ReadByte and ReadBytes, and WriteString produces the prefix form it parses.
 * Returned views point into the reader's input, so that buffer must outlive them.
 */
#include "engine/storage/nrbf_bytes.h"

#include "engine/storage/nrbf_limits.h"

namespace engine::nrbf {

bool IsValidUtf8(std::string_view text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    while (p < end) {
        const unsigned char lead = *p;
        if (lead < 0x80) {
            ++p;
            continue;
        }
        int extra;
        uint32_t min;
        uint32_t codePoint;
        if ((lead & 0xE0) == 0xC0) {
            extra = 1, min = 0x80, codePoint = lead & 0x1F;
        } else if ((lead & 0xF0) == 0xE0) {
            extra = 2, min = 0x800, codePoint = lead & 0x0F;
        } else if ((lead & 0xF8) == 0xF0) {
            extra = 3, min = 0x10000, codePoint = lead & 0x07;
        } else {
            return false;
        }
        // The lead byte and all its continuation bytes must lie before end: with extra = 2 and two
        // bytes left, 2 <= 2 rejects the cut-off sequence before p[2] is touched.
        if (end - p <= extra) return false;
        for (int i = 1; i <= extra; ++i) {
            if ((p[i] & 0xC0) != 0x80) return false;
            codePoint = (codePoint << 6) | (p[i] & 0x3F);
        }
        // min catches overlong forms: C0 80 decodes to 0, below the two-byte minimum of 0x80.
        if (codePoint < min || codePoint > 0x10FFFF) return false;
        if (codePoint >= 0xD800 && codePoint <= 0xDFFF) return false;
        p += extra + 1;
    }
    return true;
}

void ByteReader::Fail(size_t offset, std::string message, Error::Kind kind) {
    if (failed_) return;
    failed_ = true;
    error_ = Error{kind, offset, std::move(message)};
}

bool ByteReader::Take(size_t count, std::string_view what) {
    if (failed_) return false;
    // Compared with what is left, not as offset_ + count, which could wrap around for a huge
    // count.
    if (count > remaining()) {
        Fail(offset_, "the stream ends inside " + std::string(what) + " (" + std::to_string(count) +
                          " bytes needed, " + std::to_string(remaining()) + " left)");
        return false;
    }
    return true;
}

uint8_t ByteReader::ReadByte(std::string_view what) {
    if (!Take(1, what)) return 0;
    return static_cast<uint8_t>(bytes_[offset_++]);
}

uint32_t ByteReader::ReadUInt32(std::string_view what) {
    if (!Take(4, what)) return 0;
    uint32_t value = 0;
    // Runs from the last byte to the first, so the first ends up lowest: 01 02 00 00 gives 0x0201,
    // or 513.
    for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<uint8_t>(bytes_[offset_ + i]);
    offset_ += 4;
    return value;
}

uint64_t ByteReader::ReadUInt64(std::string_view what) {
    if (!Take(8, what)) return 0;
    uint64_t value = 0;
    for (int i = 7; i >= 0; --i) value = (value << 8) | static_cast<uint8_t>(bytes_[offset_ + i]);
    offset_ += 8;
    return value;
}

int32_t ByteReader::ReadInt32(std::string_view what) { return static_cast<int32_t>(ReadUInt32(what)); }

int64_t ByteReader::ReadInt64(std::string_view what) { return static_cast<int64_t>(ReadUInt64(what)); }

std::string_view ByteReader::ReadBytes(size_t count, std::string_view what) {
    if (!Take(count, what)) return {};
    std::string_view view = bytes_.substr(offset_, count);
    offset_ += count;
    return view;
}

std::string_view ByteReader::ReadString(std::string_view what) {
    if (failed_) return {};
    const size_t start = offset_;
    uint64_t length = 0;
    for (int i = 0;; ++i) {
        // Five groups of seven bits make 35, which is why length has 64 bits; a fifth byte that
        // still has its high bit set ends here, before a sixth is read.
        if (i == 5) {
            Fail(start, "the length of " + std::string(what) + " takes more than five bytes");
            return {};
        }
        const uint8_t part = ReadByte(what);
        if (failed_) return {};
        length |= static_cast<uint64_t>(part & 0x7F) << (7 * i);
        if ((part & 0x80) == 0) break;
    }
    // Such a length would fail the next test too; testing it first only gives it a message of its
    // own. Both errors point at the start of the prefix.
    if (length > static_cast<uint64_t>(kMaxStringLength)) {
        Fail(start, "the length of " + std::string(what) + " is " + std::to_string(length) + ", above 2^31 - 1");
        return {};
    }
    if (length > kMaxStringBytes) {
        Fail(start, "the length of " + std::string(what) + " is " + std::to_string(length) +
                        ", longer than any string of a record (" + std::to_string(kMaxStringBytes) + ")");
        return {};
    }
    std::string_view text = ReadBytes(static_cast<size_t>(length), what);
    if (failed_) return {};
    if (!IsValidUtf8(text)) {
        Fail(start, std::string(what) + " is not valid UTF-8");
        return {};
    }
    return text;
}

// Consumes nothing. With 10 bytes left, two items of at least 4 bytes need 8 and pass, while three
// need 12 and fail.
bool ByteReader::CheckFits(int64_t count, size_t minItemSize, std::string_view what) {
    if (failed_) return false;
    if (count < 0) {
        Fail(offset_, std::string(what) + " is negative (" + std::to_string(count) + ")");
        return false;
    }
    const uint64_t needed = static_cast<uint64_t>(count) * minItemSize;
    if (needed > remaining()) {
        Fail(offset_, std::string(what) + " is " + std::to_string(count) + ", more than the " +
                          std::to_string(remaining()) + " bytes left can hold");
        return false;
    }
    return true;
}

void ByteWriter::WriteUInt32(uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes_.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

void ByteWriter::WriteUInt64(uint64_t value) {
    for (int i = 0; i < 8; ++i) bytes_.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// Emits seven bits at a time, lowest first, with the high bit set while more follow: 300 becomes
// AC 02. The loop tests at its end so that an empty text still gets its one zero byte.
void ByteWriter::WriteString(std::string_view text) {
    uint64_t length = text.size();
    do {
        uint8_t part = length & 0x7F;
        length >>= 7;
        if (length != 0) part |= 0x80;
        WriteByte(part);
    } while (length != 0);
    bytes_.append(text);
}

}  // namespace engine::nrbf
