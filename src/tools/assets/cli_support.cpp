// Output and file helpers shared by the command-line tools.

#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <system_error>

#include "core/utf8_path.h"
#include "tools/assets/cli_tools.h"

namespace tavrin {

void printLine(const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
}

void printErrorLine(const std::string& text) {
    std::fflush(stdout);
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
}

void writeWholeFile(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
    bool written = false;
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        if (out) {
            out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
            out.close();
            written = !out.fail();
        } else {
            throw std::runtime_error("Cannot write " + pathToUtf8(path));
        }
    }
    if (!written) {
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
        throw std::runtime_error("Cannot write " + pathToUtf8(path));
    }
}

}  // namespace tavrin
