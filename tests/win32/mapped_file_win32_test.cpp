// Read-only file mappings on Windows: the whole file is visible, the mapping
// outlives the record and blocks writers, and each failure names its step.

#include <windows.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/mapped_file.h"
#include "core/utf8_path.h"
#include "win32/test_folders.h"

namespace tavrin {
namespace {

void writeBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

TEST(MappedFileWin32, MapsTheWholeFileAndKeepsItAliveThroughViews) {
    const auto folder = freshFolder("mapping");
    std::vector<std::uint8_t> content(70000);
    for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<std::uint8_t>(i * 31);
    // A name outside the ANSI code page on purpose.
    const auto path = pathFromUtf8(pathToUtf8(folder) + "/ARCHIVE \xC3\xA9.HVB");
    writeBytes(path, content);

    std::optional<ArchiveView> view;
    {
        auto mapped = mapFileReadOnly(path);
        ASSERT_TRUE(mapped.ok()) << mapped.error();
        EXPECT_EQ(mapped->size, content.size());
        view = viewMappedRange(mapped.value(), 65536, 100);
        ASSERT_TRUE(view.has_value());
    }
    for (std::size_t i = 0; i < 100; ++i) ASSERT_EQ(view->bytes[i], content[65536 + i]);

    // While mapped, the file is shared for reading only.
    HANDLE writer = CreateFileW(path.c_str(), GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                                nullptr);
    EXPECT_EQ(writer, INVALID_HANDLE_VALUE);
    if (writer != INVALID_HANDLE_VALUE) CloseHandle(writer);

    // Letting go of the last view closes every handle: the file can be deleted.
    view.reset();
    std::error_code ec;
    EXPECT_TRUE(std::filesystem::remove(path, ec)) << ec.message();
}

TEST(MappedFileWin32, FailuresNameTheStepAndThePath) {
    const auto folder = freshFolder("mapping-errors");
    writeBytes(folder / "empty.hvb", {});
    std::filesystem::create_directory(folder / "folder.hvb");
    const std::pair<std::filesystem::path, std::string> cases[] = {
        {folder / "missing.hvb", "Cannot open "},
        {folder / "folder.hvb", "Cannot open "},
        {folder / "empty.hvb", "Cannot size "},
    };
    for (const auto& [path, prefix] : cases) {
        const auto mapped = mapFileReadOnly(path);
        ASSERT_FALSE(mapped.ok()) << pathToUtf8(path);
        EXPECT_EQ(mapped.error(), prefix + pathToUtf8(path));
    }
}

}  // namespace
}  // namespace tavrin
