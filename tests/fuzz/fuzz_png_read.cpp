// The PNG reader on any file: it gives width x height x 4 bytes of RGBA or
// throws a runtime error.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <unistd.h>

#include "tools/assets/png_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string path =
        (std::filesystem::temp_directory_path() / ("fuzz-png-read-" + std::to_string(::getpid()) + ".png")).string();
    {
        std::ofstream file(path, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    try {
        std::int32_t width = 0;
        std::int32_t height = 0;
        const std::vector<std::uint8_t> rgba = tavrin::readPngRgba(path, width, height);
        if (width <= 0 || height <= 0 || rgba.size() != std::size_t(width) * std::size_t(height) * 4) std::abort();
    } catch (const std::runtime_error&) {
    }
    return 0;
}
