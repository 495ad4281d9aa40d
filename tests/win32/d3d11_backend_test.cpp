// The Direct3D 11 back end's parts on the device Wine offers: the run-time
// compilation of the embedded programs, the blit of the frame texture into an
// offscreen target at the letterbox rectangles, and the processor upload with
// its row pitch, read back through the blit. (Wine's Direct3D 11 cannot start
// the whole back end: its swap chains lack IDXGISwapChain3 and its compiler
// builds no compute programs.)

#include <windows.h>

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "render/d3d11/d3d11_choices.h"
#include "render/d3d11/embedded_hlsl.h"
#include "render/d3d11/win32/d3d11_context.h"
#include "render/d3d11/win32/d3d11_shader_compiler.h"

namespace tavrin {
namespace {

std::string compileOutcome(std::string_view source, const char* entry, const char* target) {
    try {
        const auto code = compileEmbeddedShader(source, entry, target);
        return code && code->GetBufferSize() > 0 ? "compiled" : "empty";
    } catch (const std::runtime_error& error) {
        return error.what();
    }
}

TEST(D3d11Programs, BlitCompilesAndNoProgramEndsTheProcess) {
    EXPECT_EQ(compileOutcome(blitProgramText(), "VSMain", "vs_5_0"), "compiled");
    EXPECT_EQ(compileOutcome(blitProgramText(), "PSMain", "ps_5_0"), "compiled");
    // The conversion program compiles under Microsoft's compiler; Wine's
    // builds no compute programs and says why. Either way the process lives
    // on and a failure carries the compiler's text.
    for (const std::string_view program : {rgbToBgraProgramText(), raycastProgramText()}) {
        const std::string outcome = compileOutcome(program, "main", "cs_5_0");
        if (outcome != "compiled") {
            EXPECT_EQ(outcome.rfind("Shader compilation failed: ", 0), 0u) << outcome;
            EXPECT_GT(outcome.size(), std::string("Shader compilation failed: ").size());
        }
    }
}

TEST(D3d11Programs, TextsEndWithTheirTerminator) {
    for (const std::string_view program : {blitProgramText(), rgbToBgraProgramText(), raycastProgramText()}) {
        ASSERT_GT(program.size(), 100u);
        EXPECT_EQ(program.data()[program.size()], '\0');
        EXPECT_EQ(program.find('\0'), std::string_view::npos);
    }
    EXPECT_NE(raycastProgramText().find("cbuffer RaycastConstants : register(b0)"), std::string_view::npos);
}

TEST(D3d11Programs, ABrokenProgramReportsTheCompilersText) {
    const std::string outcome = compileOutcome("float4 PSMain() : SV_Target { return undefinedName; }", "PSMain",
                                               "ps_5_0");
    EXPECT_EQ(outcome.rfind("Shader compilation failed: ", 0), 0u) << outcome;
    EXPECT_NE(outcome.find("undefinedName"), std::string::npos) << outcome;
    EXPECT_NE(compileOutcome(blitProgramText(), "NoSuchEntry", "vs_5_0"), "compiled");
}

// ---------------------------------------------------------------------------

struct Pixel {
    std::uint8_t b, g, r, a;
    bool operator==(const Pixel&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Pixel& p) {
    return out << "(b " << int(p.b) << " g " << int(p.g) << " r " << int(p.r) << " a " << int(p.a) << ")";
}

// The block picture: 8 x 4 blocks of 80 x 80, each its own colour.
Pixel blockColour(std::uint32_t x, std::uint32_t y) {
    const std::uint32_t bx = x / 80;
    const std::uint32_t by = y / 80;
    return Pixel{static_cast<std::uint8_t>(30 * bx + 10), static_cast<std::uint8_t>(60 * by + 20),
                 static_cast<std::uint8_t>(200 - 20 * bx), 255};
}

class D3d11BlitTest : public ::testing::Test {
protected:
    D3d11Context ctx;

    void SetUp() override {
        createD3d11Device(ctx);
        createBlitPipeline(ctx);
    }

    void uploadPicture(std::uint32_t width, std::uint32_t height, std::uint32_t pitch, Pixel (*colour)(std::uint32_t,
                                                                                                    std::uint32_t)) {
        createFrameTextures(ctx, width, height);
        std::vector<std::uint8_t> pixels(std::size_t{pitch} * height, 0xEE);
        for (std::uint32_t y = 0; y < height; ++y) {
            for (std::uint32_t x = 0; x < width; ++x) {
                const Pixel pixel = colour(x, y);
                std::memcpy(&pixels[std::size_t{y} * pitch + x * 4], &pixel, 4);
            }
        }
        uploadFramePixels(ctx, pixels, pitch, width, height);
    }

    // Blits the frame texture into a fresh target of the given size, first
    // filled with a colour that is not black, and reads it back.
    std::vector<Pixel> blitInto(std::int32_t width, std::int32_t height, const D3d11BlitRect& rect) {
        D3D11_TEXTURE2D_DESC description{};
        description.Width = static_cast<UINT>(width);
        description.Height = static_cast<UINT>(height);
        description.MipLevels = 1;
        description.ArraySize = 1;
        description.Format = DXGI_FORMAT_B8G8R8A8_UNORM;
        description.SampleDesc.Count = 1;
        description.Usage = D3D11_USAGE_DEFAULT;
        description.BindFlags = D3D11_BIND_RENDER_TARGET;
        ComPtr<ID3D11Texture2D> target;
        EXPECT_TRUE(SUCCEEDED(ctx.device->CreateTexture2D(&description, nullptr, &target)));
        ComPtr<ID3D11RenderTargetView> view;
        EXPECT_TRUE(SUCCEEDED(ctx.device->CreateRenderTargetView(target.Get(), nullptr, &view)));
        const float magenta[4] = {1.0f, 0.0f, 1.0f, 1.0f};
        ctx.context->ClearRenderTargetView(view.Get(), magenta);

        blitToBackbuffer(ctx, view.Get(), width, height, rect, static_cast<float>(ctx.frameWidth),
                         static_cast<float>(ctx.frameHeight));

        description.Usage = D3D11_USAGE_STAGING;
        description.BindFlags = 0;
        description.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
        ComPtr<ID3D11Texture2D> staging;
        EXPECT_TRUE(SUCCEEDED(ctx.device->CreateTexture2D(&description, nullptr, &staging)));
        ctx.context->CopyResource(staging.Get(), target.Get());
        D3D11_MAPPED_SUBRESOURCE mapped{};
        std::vector<Pixel> pixels(std::size_t(width) * height);
        if (FAILED(ctx.context->Map(staging.Get(), 0, D3D11_MAP_READ, 0, &mapped))) {
            ADD_FAILURE() << "read-back map failed";
            return pixels;
        }
        for (std::int32_t y = 0; y < height; ++y) {
            std::memcpy(&pixels[std::size_t(y) * width], static_cast<const std::uint8_t*>(mapped.pData) + y * mapped.RowPitch,
                        std::size_t(width) * 4);
        }
        ctx.context->Unmap(staging.Get(), 0);
        return pixels;
    }
};

TEST_F(D3d11BlitTest, BlockPictureLandsInPlaceWithBlackBars) {
    uploadPicture(640, 320, 640 * 4, blockColour);
    const Pixel black{0, 0, 0, 255};
    const struct {
        std::int32_t width, height;
    } clients[] = {{1280, 640}, {1280, 800}, {1600, 600}, {641, 320}, {640, 320}};
    for (const auto& client : clients) {
        const D3d11BlitRect rect = d3d11BlitRect(client.width, client.height, false);
        const std::vector<Pixel> pixels = blitInto(client.width, client.height, rect);
        const auto at = [&](std::int32_t x, std::int32_t y) { return pixels[std::size_t(y) * client.width + x]; };
        const std::string name = std::to_string(client.width) + "x" + std::to_string(client.height);
        // The centre of every block shows that block's colour.
        for (std::uint32_t by = 0; by < 4; ++by) {
            for (std::uint32_t bx = 0; bx < 8; ++bx) {
                const float sx = (bx * 80 + 40) / 640.0f;
                const float sy = (by * 80 + 40) / 320.0f;
                const auto x = static_cast<std::int32_t>(rect.x + sx * rect.width);
                const auto y = static_cast<std::int32_t>(rect.y + sy * rect.height);
                EXPECT_EQ(at(x, y), blockColour(bx * 80, by * 80)) << name << " block " << bx << "," << by;
            }
        }
        // The picture's corners reach the rectangle's corners.
        const auto left = static_cast<std::int32_t>(rect.x);
        const auto top = static_cast<std::int32_t>(rect.y);
        const auto right = static_cast<std::int32_t>(rect.x + rect.width) - 1;
        const auto bottom = static_cast<std::int32_t>(rect.y + rect.height) - 1;
        EXPECT_EQ(at(left, top), blockColour(0, 0)) << name;
        EXPECT_EQ(at(right, bottom), blockColour(639, 319)) << name;
        // Everything outside the rectangle is black.
        std::size_t wrongBars = 0;
        for (std::int32_t y = 0; y < client.height; ++y) {
            for (std::int32_t x = 0; x < client.width; ++x) {
                const bool inside = x >= left && x <= right && y >= top && y <= bottom;
                if (!inside && !(at(x, y) == black)) ++wrongBars;
            }
        }
        EXPECT_EQ(wrongBars, 0u) << name;
    }
}

Pixel everyPixelItsOwn(std::uint32_t x, std::uint32_t y) {
    return Pixel{static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), static_cast<std::uint8_t>(x ^ (y * 7)),
                 255};
}

// Fails with the first pixel of a width x height picture that is not its own,
// and the number of such pixels.
void expectEveryPixelItsOwn(const std::vector<Pixel>& pixels, std::uint32_t width, std::uint32_t height,
                            DXGI_FORMAT format) {
    ASSERT_EQ(pixels.size(), std::size_t{width} * height) << "format " << format;
    std::size_t wrong = 0;
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            const Pixel& pixel = pixels[std::size_t{y} * width + x];
            if (!(pixel == everyPixelItsOwn(x, y)) && wrong++ == 0) {
                ADD_FAILURE() << "format " << format << " first wrong pixel " << x << "," << y << ": " << pixel
                              << " wanted " << everyPixelItsOwn(x, y);
            }
        }
    }
    EXPECT_EQ(wrong, 0u) << "format " << format;
}

TEST_F(D3d11BlitTest, ProcessorUploadHonoursTheRowPitchAndChannelOrder) {
    for (const DXGI_FORMAT format : {DXGI_FORMAT_B8G8R8A8_UNORM, DXGI_FORMAT_R8G8B8A8_UNORM}) {
        ctx.frameFormat = format;
        // An odd dungeon client, rows padded past their pixels.
        uploadPicture(641, 321, 641 * 4 + 12, everyPixelItsOwn);
        expectEveryPixelItsOwn(blitInto(641, 321, d3d11BlitRect(641, 321, true)), 641, 321, format);
    }
}

TEST_F(D3d11BlitTest, FrameTexturesAreSizedForThePicture) {
    createFrameTextures(ctx, 640, 320);
    EXPECT_EQ(ctx.frameWidth, 640u);
    EXPECT_EQ(ctx.frameHeight, 320u);
    EXPECT_EQ(ctx.previousFrame.size(), std::size_t{640} * 320 * 3);
    EXPECT_EQ(ctx.cpuPixels.size(), std::size_t{640} * 320 * 4);
    EXPECT_TRUE(ctx.forceUpload);
    EXPECT_FALSE(ctx.blitCache.written.has_value());
    // A frame texture of no width is refused with the back end's message.
    try {
        createFrameTextures(ctx, 0, 320);
        ADD_FAILURE() << "a zero-width frame texture was made";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Failed D3D texture");
    }
}

TEST_F(D3d11BlitTest, RawInputBufferHoldsWholeWordsAndIsKeptForTheSameSize) {
    createInputRgbBuffer(ctx, 641, 321);
    EXPECT_EQ(ctx.inputRgbBytes, 617284u);  // 641 x 321 x 3 = 617283, rounded up
    ASSERT_TRUE(ctx.inputRgbBuffer);
    ASSERT_TRUE(ctx.inputRgbSrv);
    D3D11_BUFFER_DESC description{};
    ctx.inputRgbBuffer->GetDesc(&description);
    EXPECT_EQ(description.ByteWidth, 617284u);
    EXPECT_NE(description.MiscFlags & D3D11_RESOURCE_MISC_BUFFER_ALLOW_RAW_VIEWS, 0u);

    ID3D11Buffer* const kept = ctx.inputRgbBuffer.Get();
    createInputRgbBuffer(ctx, 641, 321);
    EXPECT_EQ(ctx.inputRgbBuffer.Get(), kept);
    createInputRgbBuffer(ctx, 640, 320);
    EXPECT_EQ(ctx.inputRgbBytes, 614400u);
    createInputRgbBuffer(ctx, 0, 320);
    EXPECT_EQ(ctx.inputRgbBytes, 0u);
    EXPECT_FALSE(ctx.inputRgbBuffer);
    EXPECT_FALSE(ctx.inputRgbSrv);
}

// The processor renderer as a back end sees it: the size it was asked for,
// and every pixel its own in byte order B, G, R, A.
std::int32_t processorWidth = 0;
std::int32_t processorHeight = 0;

void drawEveryPixelItsOwn(const RaycastView&, std::uint8_t* pixels, std::uint64_t pitch, std::int32_t width, std::int32_t height) {
    processorWidth = width;
    processorHeight = height;
    for (std::int32_t y = 0; y < height; ++y) {
        for (std::int32_t x = 0; x < width; ++x) {
            const Pixel pixel = everyPixelItsOwn(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y));
            std::memcpy(pixels + static_cast<std::uint64_t>(y) * pitch + static_cast<std::uint64_t>(x) * 4, &pixel, 4);
        }
    }
}

TEST_F(D3d11BlitTest, DungeonWithoutItsProgramIsDrawnOnTheProcessorIntoTheFrameTexture) {
    const BasementGrid grid{};
    for (const DXGI_FORMAT format : {DXGI_FORMAT_B8G8R8A8_UNORM, DXGI_FORMAT_R8G8B8A8_UNORM}) {
        ctx.frameFormat = format;
        createFrameTextures(ctx, 641, 321);  // the dungeon view's texture has the client's odd size
        RaycastView view;
        view.maze = raycastMaze(grid);
        view.drawOnProcessor = drawEveryPixelItsOwn;
        processorWidth = processorHeight = 0;
        ASSERT_TRUE(drawD3d11RaycastOnProcessor(ctx, view));
        EXPECT_EQ(processorWidth, 641);
        EXPECT_EQ(processorHeight, 321);
        expectEveryPixelItsOwn(blitInto(641, 321, d3d11BlitRect(641, 321, true)), 641, 321, format);
    }

    // No maze or no processor renderer: nothing is drawn and the caller
    // presents black.
    RaycastView noMaze;
    noMaze.drawOnProcessor = drawEveryPixelItsOwn;
    processorWidth = 0;
    EXPECT_FALSE(drawD3d11RaycastOnProcessor(ctx, noMaze));
    RaycastView noRenderer;
    noRenderer.maze = raycastMaze(grid);
    EXPECT_FALSE(drawD3d11RaycastOnProcessor(ctx, noRenderer));
    EXPECT_EQ(processorWidth, 0);
    D3d11Context empty;
    EXPECT_FALSE(drawD3d11RaycastOnProcessor(empty, noMaze)) << "no frame texture";
    EXPECT_EQ(processorWidth, 0);
}

TEST_F(D3d11BlitTest, ARaycastProgramThatCannotBeBuiltIsLeftOutWithoutAnError) {
    createRaycastPipeline(ctx);
    // Under Wine the compute program does not compile: nothing is made and
    // nothing is thrown; where it compiles both parts exist.
    EXPECT_EQ(static_cast<bool>(ctx.raycastCs), static_cast<bool>(ctx.raycastConstants));
    // The 2-D path still draws.
    uploadPicture(640, 320, 640 * 4, blockColour);
    const std::vector<Pixel> pixels = blitInto(640, 320, d3d11BlitRect(640, 320, false));
    EXPECT_EQ(pixels[std::size_t(40) * 640 + 40], blockColour(40, 40));
}

}  // namespace
}  // namespace tavrin
