#pragma once
// Pictures as PNG files, written whole and atomically (a crash leaves the
// old file or the new one).
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace engine {

// `rgba` is width × height pixels, 4 bytes each, top row first. On failure
// returns false with the reason (naming the file) in `error`.
bool WritePng(const std::filesystem::path& path, int width, int height, const std::vector<uint8_t>& rgba,
              std::string* error);

}  // namespace engine
