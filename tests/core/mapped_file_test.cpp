#include <gtest/gtest.h>

#include <filesystem>

#include "core/mapped_file.h"
#include "support/archive_fixtures.h"

namespace tavrin {
namespace {

namespace fs = std::filesystem;
using testing::Bytes;
using testing::TempDir;

TEST(MapFileReadOnly, MapsTheWholeFile) {
    TempDir dir;
    const Bytes content = {1, 2, 3, 4, 5, 250};
    testing::writeFileBytes(dir / "a.hvb", content);
    const auto mapped = mapFileReadOnly(dir / "a.hvb");
    ASSERT_TRUE(mapped.ok()) << mapped.error();
    EXPECT_EQ(mapped->size, content.size());
    const auto bytes = mapped->bytes();
    EXPECT_EQ(Bytes(bytes.begin(), bytes.end()), content);
}

TEST(MapFileReadOnly, ErrorsNameTheStepAndThePath) {
    TempDir dir;
    testing::writeFileBytes(dir / "empty.hvb", {});
    fs::create_directory(dir / "folder.hvb");
    struct Case {
        fs::path path;
        std::string prefix;
    } cases[] = {
        {dir / "missing.hvb", "Cannot open "},
        {dir / "folder.hvb", "Cannot open "},
        {dir / "empty.hvb", "Cannot size "},
    };
    for (const Case& c : cases) {
        const auto mapped = mapFileReadOnly(c.path);
        ASSERT_FALSE(mapped.ok()) << c.path;
        EXPECT_EQ(mapped.error(), c.prefix + c.path.string());
    }
}

TEST(MapFileReadOnly, ViewsKeepTheMappingAliveAfterTheFileRecordIsGone) {
    TempDir dir;
    Bytes content(4096 * 3, 0);
    for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<std::uint8_t>(i * 7);
    testing::writeFileBytes(dir / "b.hvb", content);
    std::optional<ArchiveView> view;
    {
        auto mapped = mapFileReadOnly(dir / "b.hvb");
        ASSERT_TRUE(mapped.ok());
        view = viewMappedRange(mapped.value(), 5000, 100);
        ASSERT_TRUE(view.has_value());
    }
    fs::remove(dir / "b.hvb");
    ASSERT_EQ(view->bytes.size(), 100u);
    for (std::size_t i = 0; i < 100; ++i) EXPECT_EQ(view->bytes[i], content[5000 + i]);
}

TEST(ViewMappedRange, AcceptsRangesInsideTheFileOnly) {
    TempDir dir;
    testing::writeFileBytes(dir / "c.hvb", Bytes(10, 9));
    const auto mapped = mapFileReadOnly(dir / "c.hvb");
    ASSERT_TRUE(mapped.ok());
    struct Case {
        std::uint64_t offset, length;
        bool inside;
    } cases[] = {
        {0, 10, true},  {10, 0, true},  {9, 1, true},  {10, 1, false},
        {11, 0, false}, {0, 11, false}, {1, ~0ull, false}, {~0ull, 2, false},
    };
    for (const Case& c : cases) {
        const auto view = viewMappedRange(mapped.value(), c.offset, c.length);
        EXPECT_EQ(view.has_value(), c.inside) << c.offset << "+" << c.length;
        if (view) {
            EXPECT_EQ(view->bytes.size(), c.length);
        }
    }
}

}  // namespace
}  // namespace tavrin
