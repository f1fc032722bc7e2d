/*
 * Checks the pixel buffer, encodes it as PNG into a string in memory, then creates the target's
 * folder and hands the finished bytes to the atomic file writer. A failed encode therefore never
 * touches the disk.
 */
#include "engine/render/png_file.h"

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wunused-function"
#include <stb/stb_image_write.h>
#pragma GCC diagnostic pop

#include "engine/storage/file_io.h"

namespace engine {

namespace {
void AppendBytes(void* context, void* data, int size) {
    static_cast<std::string*>(context)->append(static_cast<const char*>(data), static_cast<size_t>(size));
}
}  // namespace

bool WritePng(const std::filesystem::path& path, int width, int height, const std::vector<uint8_t>& rgba,
              std::string* error) {
    // Sides below zero count as zero before the cast, which would turn -1 into a huge size_t. A 2
    // × 3 picture needs 2 * 3 * 4 = 24 bytes.
    const size_t expected = static_cast<size_t>(width > 0 ? width : 0) * static_cast<size_t>(height > 0 ? height : 0) * 4;
    if (width <= 0 || height <= 0 || rgba.size() != expected) {
        if (error) *error = "no picture to write to " + path.string();
        return false;
    }
    std::string bytes;
    if (!stbi_write_png_to_func(AppendBytes, &bytes, width, height, 4, rgba.data(), width * 4)) {
        if (error) *error = "the picture could not be encoded for " + path.string();
        return false;
    }
    // The error code is not looked at: the result of the write that follows decides.
    if (path.has_parent_path()) {
        std::error_code ec;
        std::filesystem::create_directories(path.parent_path(), ec);
    }
    FileResult written = WriteFileAtomically(path, bytes);
    if (!written) {
        if (error) *error = written.error;
        return false;
    }
    return true;
}

}  // namespace engine
