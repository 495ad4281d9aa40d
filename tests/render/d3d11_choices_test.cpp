#include <gtest/gtest.h>

#include <vector>

#include "render/d3d11/d3d11_choices.h"

namespace tavrin {
namespace {

D3d11AdapterRecord adapter(std::uint64_t memory, std::uint32_t vendor, bool software = false, bool described = true) {
    return D3d11AdapterRecord{"adapter", memory, vendor, described, software};
}

TEST(D3d11Adapter, ScoresMemoryThenDedicatedMemoryThenVendor) {
    EXPECT_EQ(d3d11AdapterScore(adapter(0, 0x8086)), 0u);
    EXPECT_EQ(d3d11AdapterScore(adapter(512, 0x8086)), (std::uint64_t{1} << 61) + 512);
    EXPECT_EQ(d3d11AdapterScore(adapter(0, 0x10DE)), std::uint64_t{1} << 62);
    EXPECT_EQ(d3d11AdapterScore(adapter(1, 0x10DE)), (std::uint64_t{1} << 62) + (std::uint64_t{1} << 61) + 1);
}

TEST(D3d11Adapter, TakesTheHighestScoringHardwareAdapter) {
    const std::uint64_t gib = std::uint64_t{1} << 30;
    const struct {
        const char* name;
        std::vector<D3d11AdapterRecord> adapters;
        std::optional<std::size_t> chosen;
    } cases[] = {
        {"none", {}, std::nullopt},
        {"equal scores keep the first", {adapter(gib, 0x1002), adapter(gib, 0x1002)}, 0},
        {"more memory wins", {adapter(gib, 0x1002), adapter(2 * gib, 0x8086)}, 1},
        {"vendor 0x10DE beats more memory", {adapter(8 * gib, 0x1002), adapter(gib, 0x10DE)}, 1},
        {"dedicated memory beats none", {adapter(0, 0x1002), adapter(1, 0x8086)}, 1},
        {"software is skipped", {adapter(16 * gib, 0x10DE, true), adapter(0, 0x8086)}, 1},
        {"only software: none", {adapter(gib, 0x1414, true)}, std::nullopt},
        {"an undescribed adapter is skipped", {adapter(16 * gib, 0x10DE, false, false), adapter(gib, 0x1002)}, 1},
        {"no memory, first kept", {adapter(0, 0x1002), adapter(0, 0x8086)}, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(chooseD3d11Adapter(c.adapters), c.chosen) << c.name;
}

TEST(D3d11Blit, PictureIsScaledToFitAndCentredWithBars) {
    const struct {
        std::int32_t width, height;
        D3d11BlitRect rect;
    } cases[] = {
        {1280, 640, {0, 0, 1280, 640, false}},
        {1280, 800, {0, 80, 1280, 640, true}},
        // Wider than 2:1: pillarboxed, not cropped top and bottom.
        {1600, 600, {200, 0, 1200, 600, true}},
        {641, 320, {0, 0, 640, 320, true}},
        {640, 320, {0, 0, 640, 320, false}},
        {0, 320, {}},
        {640, 0, {}},
        {-5, 320, {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(d3d11BlitRect(c.width, c.height, false), c.rect) << c.width << "x" << c.height;
    }
}

TEST(D3d11Blit, RaycastViewCoversTheClientArea) {
    EXPECT_EQ(d3d11BlitRect(1600, 600, true), (D3d11BlitRect{0, 0, 1600, 600, false}));
    EXPECT_EQ(d3d11BlitRect(641, 321, true), (D3d11BlitRect{0, 0, 641, 321, false}));
    EXPECT_EQ(d3d11BlitRect(0, 600, true), D3d11BlitRect{});
}

TEST(D3d11Blit, ZeroSizedClientIsNotDrawn) {
    EXPECT_TRUE(d3d11ClientDrawable(1, 1));
    EXPECT_FALSE(d3d11ClientDrawable(0, 600));
    EXPECT_FALSE(d3d11ClientDrawable(800, 0));
    EXPECT_FALSE(d3d11ClientDrawable(-1, 600));
}

TEST(D3d11Blit, ConstantsAreFractionsOfTheViewport) {
    const D3d11BlitConstants constants = d3d11BlitConstants(d3d11BlitRect(1280, 800, false), 640, 320, 1280, 800);
    EXPECT_EQ(constants.destRect, (std::array<float, 4>{0.0f, 0.1f, 1.0f, 0.8f}));
    EXPECT_EQ(constants.srcSize, (std::array<float, 2>{640.0f, 320.0f}));
    EXPECT_EQ(constants.viewportSize, (std::array<float, 2>{1280.0f, 800.0f}));
}

TEST(D3d11Blit, ConstantsAreRewrittenOnlyWhenTheyChange) {
    D3d11BlitCache cache;
    const auto constantsFor = [](std::int32_t width, std::int32_t height) {
        return d3d11BlitConstants(d3d11BlitRect(width, height, false), 640, 320, width, height);
    };
    EXPECT_TRUE(cache.needsWrite(constantsFor(1280, 640)));
    cache.written = constantsFor(1280, 640);
    EXPECT_FALSE(cache.needsWrite(constantsFor(1280, 640)));
    // A height-only change that moves the picture.
    EXPECT_TRUE(cache.needsWrite(constantsFor(1280, 800)));
    // A height-only change that leaves the rectangle where it was still
    // changes its fractions of the viewport.
    cache.written = constantsFor(640, 320);
    const D3d11BlitRect before = d3d11BlitRect(640, 320, false);
    const D3d11BlitRect after = d3d11BlitRect(640, 321, false);
    EXPECT_EQ((std::array{before.x, before.y, before.width, before.height}),
              (std::array{after.x, after.y, after.width, after.height}));
    EXPECT_TRUE(cache.needsWrite(constantsFor(640, 321)));
    // A new source size too.
    const D3d11BlitRect rect = d3d11BlitRect(640, 320, false);
    EXPECT_TRUE(cache.needsWrite(d3d11BlitConstants(rect, 641, 320, 640, 320)));
    // A dropped cache writes again.
    cache.written.reset();
    EXPECT_TRUE(cache.needsWrite(constantsFor(640, 320)));
}

TEST(D3d11Compute, GroupsOfEightCoverTheSize) {
    const std::pair<std::uint32_t, std::uint32_t> cases[] = {{0, 0}, {1, 1}, {8, 1}, {9, 2}, {320, 40}, {641, 81},
                                                             {1080, 135}, {0xFFFFFFFFu, 0x20000000u}};
    for (const auto& [size, groups] : cases) EXPECT_EQ(d3d11GroupCount(size), groups) << size;
}

TEST(D3d11Frame, FormatFollowsTypedUnorderedAccessSupport) {
    EXPECT_EQ(chooseD3d11FrameFormat(true), D3d11FrameFormat::Bgra8);
    EXPECT_EQ(chooseD3d11FrameFormat(false), D3d11FrameFormat::Rgba8);
    std::vector<std::uint8_t> pixels{1, 2, 3, 4, 5, 6, 7, 8, 9};
    swapRedAndBlue(pixels);
    EXPECT_EQ(pixels, (std::vector<std::uint8_t>{3, 2, 1, 4, 7, 6, 5, 8, 9}));
}

TEST(D3d11Frame, InputBufferHoldsWholeWords) {
    const struct {
        std::uint32_t width, height, bytes;
    } cases[] = {
        {640, 320, 614400}, {641, 320, 615360}, {641, 321, 617284},  // 617283 rounded up
        {1, 1, 4},          {0, 320, 0},        {640, 0, 0},        {65536, 65536, 0},  // too large
    };
    for (const auto& c : cases) {
        EXPECT_EQ(d3d11InputRgbBytes(c.width, c.height), c.bytes) << c.width << "x" << c.height;
        EXPECT_EQ(d3d11InputRgbBytes(c.width, c.height) % 4, 0u);
    }
}

}  // namespace
}  // namespace tavrin
