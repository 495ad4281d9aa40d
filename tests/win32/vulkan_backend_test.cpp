// The Vulkan back end on a real window, under Wine on Mesa's CPU device:
// set-up, the GPU conversion of the picture, changed-row uploads, the
// letterboxed picture as it appears in the window, resize, full screen,
// minimised and zero-sized windows, and shutdown.

#include <windows.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/config.h"
#include "core/log.h"
#include "dungeon/basement_map.h"
#include "dungeon/dungeon_connection.h"
#include "dungeon/dungeon_platform.h"
#include "dungeon/raycast_mode.h"
#include "dungeon/raycast_renderer.h"
#include "dungeon/win32/dungeon_platform_win32.h"
#include "engine/dungeon_module.h"
#include "engine/engine_instance.h"
#include "engine/frame_pacing.h"
#include "engine/engine_state.h"
#include "engine/renderer_selection.h"
#include "engine/win32/main_window.h"
#include "render/d3d11/win32/d3d11_entry.h"
#include "render/renderer_backend.h"
#include "render/vulkan/embedded_programs.h"
#include "render/vulkan/vulkan_context.h"
#include "render/vulkan/win32/vulkan_backend.h"
#include "render/vulkan/win32/vulkan_entry.h"
#include "render/vulkan/win32/vulkan_functions.h"
#include "render/vulkan/win32/vulkan_resources.h"
#include "video/vdx.h"
#include "win32/raycast_picture.h"

namespace tavrin {
namespace {

// ---------------------------------------------------------------------------
// A window that forwards its size changes to the back end the way the main
// window does: every size message that is not a minimise.

PresentTarget testHost;

LRESULT CALLBACK testWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_SIZE && wParam != SIZE_MINIMIZED) {
        const auto width = static_cast<std::uint32_t>(LOWORD(lParam));
        const auto height = static_cast<std::uint32_t>(HIWORD(lParam));
        resizeVulkanRenderer(testHost, width, height);
        testHost.clientWidth = static_cast<std::int32_t>(width);
        testHost.clientHeight = static_cast<std::int32_t>(height);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

void pumpMessages() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

// The window's messages (the new size, the style) are handled. Wine hands the
// new geometry to the X window a moment later, and a frame presented before
// that may be clipped and lost: captureShowing presents again until the
// screen shows what it should.
void settle() { pumpMessages(); }

constexpr DWORD windowedStyle = WS_OVERLAPPEDWINDOW | WS_VISIBLE;

RECT outerRect(int clientWidth, int clientHeight) {
    RECT rect{0, 0, clientWidth, clientHeight};
    AdjustWindowRect(&rect, windowedStyle, FALSE);
    return rect;
}

struct TestWindow {
    HWND handle = nullptr;

    TestWindow(int clientWidth, int clientHeight) {
        static const ATOM windowClass = [] {
            WNDCLASSW wc{};
            wc.lpfnWndProc = testWindowProc;
            wc.hInstance = GetModuleHandleW(nullptr);
            wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
            wc.lpszClassName = L"tavrinVulkanTestClass";
            return RegisterClassW(&wc);
        }();
        (void)windowClass;
        const RECT rect = outerRect(clientWidth, clientHeight);
        handle = CreateWindowExW(0, L"tavrinVulkanTestClass", L"tavrin Vulkan test", windowedStyle, 0, 0,
                                 rect.right - rect.left, rect.bottom - rect.top, nullptr, nullptr,
                                 GetModuleHandleW(nullptr), nullptr);
        if (handle == nullptr) throw std::runtime_error("CreateWindowExW failed");
        pumpMessages();
        RECT client{};
        GetClientRect(handle, &client);
        testHost = PresentTarget{handle, client.right, client.bottom, false};
    }
    ~TestWindow() {
        DestroyWindow(handle);
        pumpMessages();
        testHost = PresentTarget{};
    }

    // Resizes the client area and waits until the window procedure has seen
    // that size and, once there is a device, the swap chain has it too. Wine's
    // X11 driver works through the X server, which can report an earlier
    // configuration while the messages are pumped, and the swap chain takes
    // the surface's extent, which Wine reads from the X window: seen twice,
    // the texture of the dungeon view (the swap chain's size) was still 640
    // wide right after a resize to 700 x 350 that the window procedure had
    // seen. So the size is asked for again until the window has it, and the
    // swap chain rebuilt at it, as a present that finds it out of date does,
    // until the surface has it, or 30 s pass; the caller checks what it ends
    // with.
    void setClientSize(int clientWidth, int clientHeight) {
        const RECT rect = outerRect(clientWidth, clientHeight);
        const auto width = static_cast<std::uint32_t>(clientWidth);
        const auto height = static_cast<std::uint32_t>(clientHeight);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        for (;;) {
            if (testHost.clientWidth != clientWidth || testHost.clientHeight != clientHeight) {
                SetWindowPos(handle, HWND_TOP, 0, 0, rect.right - rect.left, rect.bottom - rect.top,
                             SWP_NOZORDER | SWP_NOACTIVATE);
                settle();
            } else if (vkCtx.device != VK_NULL_HANDLE) {
                resizeVulkanRenderer(testHost, width, height);
            }
            const bool seen = testHost.clientWidth == clientWidth && testHost.clientHeight == clientHeight;
            const bool built = vkCtx.device == VK_NULL_HANDLE ||
                               (vkCtx.swapchain.extent.width == width && vkCtx.swapchain.extent.height == height);
            if ((seen && built) || std::chrono::steady_clock::now() >= deadline) return;
            Sleep(20);
        }
    }

    void enterFullScreen() {
        SetWindowLongPtrW(handle, GWL_STYLE, WS_POPUP | WS_VISIBLE);
        SetWindowPos(handle, HWND_TOP, 0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN),
                     SWP_FRAMECHANGED);
        settle();
    }

    void leaveFullScreen(int clientWidth, int clientHeight) {
        SetWindowLongPtrW(handle, GWL_STYLE, windowedStyle);
        const RECT rect = outerRect(clientWidth, clientHeight);
        SetWindowPos(handle, HWND_TOP, 0, 0, rect.right - rect.left, rect.bottom - rect.top, SWP_FRAMECHANGED);
        settle();
    }
};

// ---------------------------------------------------------------------------
// Pictures and what the screen and the texture show of them.

struct Rgb {
    std::uint8_t r, g, b;
    bool operator==(const Rgb&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Rgb& c) {
    return out << "(" << int(c.r) << "," << int(c.g) << "," << int(c.b) << ")";
}

// 20 x 10 blocks of 32 x 32 pixels, each block its own colour.
Rgb blockColour(int bx, int by) {
    return Rgb{static_cast<std::uint8_t>(bx * 12 + 7), static_cast<std::uint8_t>(by * 25 + 3),
               static_cast<std::uint8_t>((bx * by * 7 + 50) & 255)};
}

std::vector<std::uint8_t> blockPicture() {
    std::vector<std::uint8_t> picture(640 * 320 * 3);
    for (int y = 0; y < 320; ++y) {
        for (int x = 0; x < 640; ++x) {
            const Rgb c = blockColour(x / 32, y / 32);
            std::uint8_t* p = &picture[(static_cast<std::size_t>(y) * 640 + x) * 3];
            p[0] = c.r;
            p[1] = c.g;
            p[2] = c.b;
        }
    }
    return picture;
}

// Every byte different from its neighbours: exercises each position of a
// pixel's three bytes within the 32-bit words the conversion reads.
std::vector<std::uint8_t> noisePicture(std::uint32_t seed) {
    std::vector<std::uint8_t> picture(640 * 320 * 3);
    std::uint32_t state = seed;
    for (auto& byte : picture) {
        state = state * 1664525u + 1013904223u;
        byte = static_cast<std::uint8_t>(state >> 24);
    }
    return picture;
}

void present(PresentedFrame picture, int times = 1) {
    for (int i = 0; i < times; ++i) {
        renderVulkanFrame(testHost, picture);
        pumpMessages();
    }
}

// Presents PICTURE until the swap chain has the size WIDTH x HEIGHT, or 30 s
// pass: the surface learns a window's new size from the X server a moment
// after the resize, so a swap chain rebuilt at once may keep the old size
// until a present finds it outdated and rebuilds it. The caller checks the
// size it ends with. PRESENT_ONCE presents one frame.
void presentUntilTheSwapChainIs(std::uint32_t width, std::uint32_t height, const std::function<void()>& presentOnce) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while ((vkCtx.swapchain.extent.width != width || vkCtx.swapchain.extent.height != height) &&
           std::chrono::steady_clock::now() < deadline) {
        presentOnce();
        ASSERT_EQ(vkDeviceWaitIdle(vkCtx.device), VK_SUCCESS);
        Sleep(20);
    }
}

void presentUntilTheSwapChainIs(std::uint32_t width, std::uint32_t height, PresentedFrame picture) {
    presentUntilTheSwapChainIs(width, height, [picture] { present(picture); });
}

// The texture's RGBA bytes, read back through a buffer once the device is idle.
std::vector<std::uint8_t> readTexture() {
    const VkDeviceSize bytes = VkDeviceSize{vkCtx.texture.width} * vkCtx.texture.height * 4;
    EXPECT_EQ(vkDeviceWaitIdle(vkCtx.device), VK_SUCCESS);
    EXPECT_EQ(vkCtx.texture.layout, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
    VulkanBuffer buffer;
    createVulkanBuffer(vkCtx.device, vkCtx.memoryProperties, bytes, VK_BUFFER_USAGE_TRANSFER_DST_BIT,
                       VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT, buffer);
    VkCommandBufferAllocateInfo allocInfo{};
    allocInfo.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO;
    allocInfo.commandPool = vkCtx.commandPool;
    allocInfo.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
    allocInfo.commandBufferCount = 1;
    VkCommandBuffer cmd = VK_NULL_HANDLE;
    EXPECT_EQ(vkAllocateCommandBuffers(vkCtx.device, &allocInfo, &cmd), VK_SUCCESS);
    VkCommandBufferBeginInfo begin{};
    begin.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO;
    begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
    vkBeginCommandBuffer(cmd, &begin);
    VkBufferImageCopy region{};
    region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
    region.imageExtent = {vkCtx.texture.width, vkCtx.texture.height, 1};
    vkCmdCopyImageToBuffer(cmd, vkCtx.texture.image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, buffer.buffer, 1, &region);
    VkMemoryBarrier toHost{};
    toHost.sType = VK_STRUCTURE_TYPE_MEMORY_BARRIER;
    toHost.srcAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
    toHost.dstAccessMask = VK_ACCESS_HOST_READ_BIT;
    vkCmdPipelineBarrier(cmd, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_HOST_BIT, 0, 1, &toHost, 0, nullptr, 0,
                         nullptr);
    vkEndCommandBuffer(cmd);
    VkSubmitInfo submit{};
    submit.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO;
    submit.commandBufferCount = 1;
    submit.pCommandBuffers = &cmd;
    EXPECT_EQ(vkQueueSubmit(vkCtx.graphicsQueue, 1, &submit, VK_NULL_HANDLE), VK_SUCCESS);
    EXPECT_EQ(vkQueueWaitIdle(vkCtx.graphicsQueue), VK_SUCCESS);
    std::vector<std::uint8_t> pixels(bytes);
    EXPECT_EQ(vkMapMemory(vkCtx.device, buffer.memory, 0, VK_WHOLE_SIZE, 0, &buffer.mapping), VK_SUCCESS);
    std::memcpy(pixels.data(), buffer.mapping, pixels.size());
    vkFreeCommandBuffers(vkCtx.device, vkCtx.commandPool, 1, &cmd);
    destroyVulkanBuffer(vkCtx.device, buffer);  // unmaps too
    return pixels;
}

// RGB24 rows as the texture holds them: red, green, blue, 255.
std::vector<std::uint8_t> asRgba(const std::vector<std::uint8_t>& rgb) {
    std::vector<std::uint8_t> rgba;
    rgba.reserve(rgb.size() / 3 * 4);
    for (std::size_t i = 0; i + 2 < rgb.size(); i += 3) {
        rgba.insert(rgba.end(), {rgb[i], rgb[i + 1], rgb[i + 2], 255});
    }
    return rgba;
}

// Rows of the texture (RGBA) that differ from the expected picture (RGB24).
std::vector<int> differingRows(const std::vector<std::uint8_t>& texture, const std::vector<std::uint8_t>& rgb) {
    const auto expected = asRgba(rgb);
    std::vector<int> rows;
    for (int row = 0; row < 320; ++row) {
        if (std::memcmp(&texture[row * 2560], &expected[row * 2560], 2560) != 0) rows.push_back(row);
    }
    return rows;
}

// What the screen shows inside the window's client area, as the X server
// holds it (the swap chain presents straight to the window).
struct Capture {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;  // 0x00RRGGBB, rows top-down

    Rgb at(int x, int y) const {
        const std::uint32_t p = pixels[static_cast<std::size_t>(y) * width + x];
        return Rgb{static_cast<std::uint8_t>(p >> 16), static_cast<std::uint8_t>(p >> 8), static_cast<std::uint8_t>(p)};
    }
};

// The client area as the X screen shows it now.
Capture captureClientNow(HWND window) {
    Capture capture;
    RECT client{};
    GetClientRect(window, &client);
    capture.width = client.right;
    capture.height = client.bottom;
    POINT origin{0, 0};
    ClientToScreen(window, &origin);
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = capture.width;
    info.bmiHeader.biHeight = -capture.height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, capture.width, capture.height, screen, origin.x, origin.y, SRCCOPY);
    GdiFlush();
    const auto* words = static_cast<const std::uint32_t*>(bits);
    capture.pixels.assign(words, words + static_cast<std::size_t>(capture.width) * capture.height);
    for (auto& p : capture.pixels) p &= 0x00FFFFFF;
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return capture;
}

// The client area as the X screen shows it, once it shows what SHOWS looks
// for, or after 30 s: a present reaches the X server a moment after the call
// (and one made before the window's new geometry got there may be lost), so
// PRESENT_AGAIN presents the picture once more between captures. The caller
// checks the capture it gets.
Capture captureShowing(HWND window, const std::function<void()>& presentAgain,
                       const std::function<bool(const Capture&)>& shows) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    Capture capture = captureClientNow(window);
    while (!shows(capture) && std::chrono::steady_clock::now() < deadline) {
        pumpMessages();
        presentAgain();
        Sleep(20);
        capture = captureClientNow(window);
    }
    return capture;
}

// What is wrong with the capture as the block picture scaled into rect
// (x0, y0)-(x1, y1) and black outside it (nothing when it is right).
std::vector<std::string> letterboxFaults(const Capture& capture, int x0, int y0, int x1, int y1) {
    std::vector<std::string> faults;
    if (capture.width <= 0) return {"the capture is empty"};
    const auto expect = [&](int x, int y, Rgb want, const char* what) {
        if (x < 0 || y < 0 || x >= capture.width || y >= capture.height || capture.at(x, y) != want) {
            std::ostringstream text;
            text << what << " at " << x << "," << y << " shows "
                 << (x < 0 || y < 0 || x >= capture.width || y >= capture.height ? Rgb{} : capture.at(x, y))
                 << " instead of " << want;
            faults.push_back(text.str());
        }
    };
    const double sx = (x1 - x0) / 640.0;
    const double sy = (y1 - y0) / 320.0;
    for (int by = 0; by < 10; ++by) {
        for (int bx = 0; bx < 20; ++bx) {
            const int x = x0 + static_cast<int>((bx * 32 + 16) * sx);
            const int y = y0 + static_cast<int>((by * 32 + 16) * sy);
            const std::string what = "block " + std::to_string(bx) + "," + std::to_string(by);
            expect(x, y, blockColour(bx, by), what.c_str());
        }
    }
    const Rgb black{0, 0, 0};
    // Lines through the middle of block column 7 and block row 3.
    const int midX = x0 + (x1 - x0) * 3 / 8;
    const int midY = y0 + (y1 - y0) * 3 / 8;
    // The picture reaches its edges (within a pixel of rounding)...
    expect(x0 + 1, midY, blockColour(0, 3), "left edge");
    expect(x1 - 2, midY, blockColour(19, 3), "right edge");
    expect(midX, y0 + 1, blockColour(7, 0), "top edge");
    expect(midX, y1 - 2, blockColour(7, 9), "bottom edge");
    // ...and the bars, where there are any, are black.
    if (x0 > 1) {
        expect(0, midY, black, "left bar");
        expect(x0 - 2, midY, black, "left bar");
        expect(capture.width - 1, midY, black, "right bar");
        expect(x1 + 1, 0, black, "right bar");
    }
    if (y0 > 1) {
        expect(midX, 0, black, "top bar");
        expect(midX, y0 - 2, black, "top bar");
        expect(midX, capture.height - 1, black, "bottom bar");
        expect(0, y1 + 1, black, "bottom bar");
    }
    return faults;
}

// Presents PICTURE until the screen shows it letterboxed into (x0, y0)-(x1,
// y1) (see captureShowing) and checks what it then shows.
void expectShownLetterboxed(HWND window, PresentedFrame picture, int x0, int y0, int x1, int y1) {
    const auto presentAgain = [&] {
        renderVulkanFrame(testHost, picture);
        ASSERT_EQ(vkDeviceWaitIdle(vkCtx.device), VK_SUCCESS);
    };
    const Capture capture = captureShowing(window, presentAgain, [&](const Capture& shown) {
        return letterboxFaults(shown, x0, y0, x1, y1).empty();
    });
    const std::vector<std::string> faults = letterboxFaults(capture, x0, y0, x1, y1);
    for (std::size_t i = 0; i < faults.size() && i < 5; ++i) ADD_FAILURE() << faults[i];
    EXPECT_TRUE(faults.empty()) << faults.size() << " points are wrong";
}

struct VulkanBackend : ::testing::Test {
    void TearDown() override { shutdownVulkanRenderer(); }
};

// ---------------------------------------------------------------------------

TEST_F(VulkanBackend, InitialiseBuildsTheSwapChainAndThe640x320TextureSet) {
    TestWindow window(1000, 500);
    initVulkanRenderer(testHost);
    EXPECT_NE(vkCtx.device, VK_NULL_HANDLE);
    EXPECT_NE(vkCtx.swapchain.swapchain, VK_NULL_HANDLE);
    EXPECT_EQ(vkCtx.swapchain.extent.width, 1000u);
    EXPECT_EQ(vkCtx.swapchain.extent.height, 500u);
    EXPECT_GE(vkCtx.swapchain.images.size(), 2u);
    EXPECT_EQ(vkCtx.swapchain.renderFinishedSemaphores.size(), vkCtx.swapchain.images.size());
    EXPECT_TRUE(vkCtx.swapchain.format == VK_FORMAT_B8G8R8A8_UNORM || vkCtx.swapchain.format == VK_FORMAT_R8G8B8A8_UNORM);
    EXPECT_EQ(vkCtx.texture.width, 640u);
    EXPECT_EQ(vkCtx.texture.height, 320u);
    EXPECT_EQ(vkCtx.rgbInputSize, 614400u);
    EXPECT_GE(vkCtx.rgbInputSliceSize, vkCtx.rgbInputSize);
    EXPECT_EQ(vkCtx.rgbInputSliceSize % 4, 0u);
    EXPECT_EQ(vkCtx.rgbInput.size, 2 * vkCtx.rgbInputSliceSize);
    EXPECT_NE(vkCtx.rgbInput.mapping, nullptr);
    EXPECT_NE(vkCtx.texture.view, VK_NULL_HANDLE);
    EXPECT_NE(vkCtx.rgbToImage.pipeline, VK_NULL_HANDLE);
    EXPECT_NE(vkCtx.rgbToImage.descriptorSets[1], VK_NULL_HANDLE);
    EXPECT_NE(vkCtx.raycast.pipeline, VK_NULL_HANDLE);
    EXPECT_NE(vkCtx.raycast.descriptorSets[0], VK_NULL_HANDLE);
    EXPECT_TRUE(vkCtx.forceFullUpload[0] && vkCtx.forceFullUpload[1]);
    EXPECT_EQ(vkCtx.previousFrames[1].size(), 614400u);
    EXPECT_FLOAT_EQ(presentScale, 1000.0f / 640.0f);
}

TEST_F(VulkanBackend, InitialiseInRaycastModeSizesTheTextureToTheClient) {
    TestWindow window(1000, 500);
    testHost.raycastActive = true;
    initVulkanRenderer(testHost);
    EXPECT_EQ(vkCtx.texture.width, 1000u);
    EXPECT_EQ(vkCtx.texture.height, 500u);
    EXPECT_FLOAT_EQ(presentScale, 1.0f);
    // Leaving raycast mode and resizing brings the texture back to 640 x 320.
    testHost.raycastActive = false;
    window.setClientSize(800, 400);
    EXPECT_EQ(vkCtx.texture.width, 640u);
    EXPECT_EQ(vkCtx.texture.height, 320u);
}

TEST_F(VulkanBackend, ConvertsTheRgbPictureExactlyOnTheGpu) {
    TestWindow window(640, 320);
    initVulkanRenderer(testHost);
    const auto picture = noisePicture(7);
    present(picture);
    EXPECT_EQ(readTexture(), asRgba(picture));
    EXPECT_EQ(vkCtx.currentFrame, 1u);
    EXPECT_FALSE(vkCtx.forceFullUpload[0]);
    EXPECT_TRUE(vkCtx.forceFullUpload[1]);
}

TEST_F(VulkanBackend, AChangedFrameUploadsOnlyItsChangedRows) {
    TestWindow window(640, 320);
    initVulkanRenderer(testHost);
    const auto first = noisePicture(1);
    present(first, 2);  // both frame slots hold the first picture now
    ASSERT_EQ(vulkanFramesInFlight, 2u);

    // Spoil row 200 of the slice the next frame converts from. Only rows that
    // changed are copied into it, so the spoiled row shows through unless the
    // back end rewrote rows it did not need to.
    ASSERT_EQ(vkDeviceWaitIdle(vkCtx.device), VK_SUCCESS);
    const std::uint32_t slot = vkCtx.currentFrame;
    auto* slice = static_cast<std::uint8_t*>(vkCtx.rgbInput.mapping) + slot * vkCtx.rgbInputSliceSize;
    std::memset(slice + 200 * 1920, 0xFF, 1920);

    auto second = first;
    for (int row : {10, 11, 12, 319}) {
        for (int i = 0; i < 1920; ++i) second[row * 1920 + i] = static_cast<std::uint8_t>(~second[row * 1920 + i]);
    }
    present(second);
    auto texture = readTexture();
    EXPECT_EQ(differingRows(texture, second), std::vector<int>{200});
    for (int i = 0; i < 2560; ++i) ASSERT_EQ(texture[200 * 2560 + i], 255) << i;

    // The other slot still holds the first picture: its turn uploads the same
    // changed rows and shows the second picture exactly.
    present(second);
    EXPECT_TRUE(differingRows(readTexture(), second).empty());
}

TEST_F(VulkanBackend, ShowsThePictureLetterboxedAt2To1AndOtherAspects) {
    struct Case {
        int width, height;
        int x0, y0, x1, y1;
    };
    const Case cases[] = {
        {640, 320, 0, 0, 640, 320},      // the picture's own size: a plain copy or blit
        {1200, 600, 0, 0, 1200, 600},    // 2:1, scaled, no bars
        {960, 480, 0, 0, 960, 480},      // 2:1 at 1.5
        {800, 600, 0, 100, 800, 500},    // taller: bars above and below
        {1000, 400, 100, 0, 900, 400},   // wider: bars left and right
    };
    const auto picture = blockPicture();
    TestWindow window(640, 320);
    initVulkanRenderer(testHost);
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.width << "x" << c.height);
        window.setClientSize(c.width, c.height);
        presentUntilTheSwapChainIs(static_cast<std::uint32_t>(c.width), static_cast<std::uint32_t>(c.height), picture);
        ASSERT_EQ(vkCtx.swapchain.extent.width, static_cast<std::uint32_t>(c.width));
        ASSERT_EQ(vkCtx.swapchain.extent.height, static_cast<std::uint32_t>(c.height));
        present(picture, 3);
        ASSERT_EQ(vkDeviceWaitIdle(vkCtx.device), VK_SUCCESS);
        expectShownLetterboxed(window.handle, picture, c.x0, c.y0, c.x1, c.y1);
    }
}

TEST_F(VulkanBackend, SwapChainLayoutTransitionWaitsForTheAcquisition) {
    // The submission waits for the image-available semaphore at some stage;
    // the swap-chain image's transition out of UNDEFINED must start at that
    // stage (or a later one) so that it is ordered after the acquisition.
    static VkPipelineStageFlags transitionStages = 0;
    static VkPipelineStageFlags waitStages = 0;
    static int transitions = 0;
    static PFN_vkCmdPipelineBarrier realBarrier = nullptr;
    static PFN_vkQueueSubmit realSubmit = nullptr;
    TestWindow window(800, 400);
    initVulkanRenderer(testHost);
    realBarrier = vkCmdPipelineBarrier;
    realSubmit = vkQueueSubmit;
    vkCmdPipelineBarrier = [](VkCommandBuffer cmd, VkPipelineStageFlags src, VkPipelineStageFlags dst,
                              VkDependencyFlags flags, std::uint32_t memoryCount, const VkMemoryBarrier* memory,
                              std::uint32_t bufferCount, const VkBufferMemoryBarrier* buffers, std::uint32_t imageCount,
                              const VkImageMemoryBarrier* images) {
        for (std::uint32_t i = 0; i < imageCount; ++i) {
            for (VkImage image : vkCtx.swapchain.images) {
                if (images[i].image == image && images[i].oldLayout == VK_IMAGE_LAYOUT_UNDEFINED) {
                    transitionStages = src;
                    ++transitions;
                }
            }
        }
        realBarrier(cmd, src, dst, flags, memoryCount, memory, bufferCount, buffers, imageCount, images);
    };
    vkQueueSubmit = [](VkQueue queue, std::uint32_t count, const VkSubmitInfo* submits, VkFence fence) {
        if (count == 1 && submits[0].waitSemaphoreCount == 1) waitStages = submits[0].pWaitDstStageMask[0];
        return realSubmit(queue, count, submits, fence);
    };
    present(blockPicture());
    vkCmdPipelineBarrier = realBarrier;
    vkQueueSubmit = realSubmit;
    ASSERT_EQ(transitions, 1);
    EXPECT_NE(waitStages, 0u);
    EXPECT_NE(transitionStages & waitStages, 0u) << "transition starts at stages " << transitionStages
                                                  << ", the acquisition is waited for at " << waitStages;
    EXPECT_EQ(transitionStages & VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT, 0u);
}

TEST_F(VulkanBackend, MinimisedOrZeroSizedWindowSkipsPresentsAndRecovers) {
    TestWindow window(800, 400);
    initVulkanRenderer(testHost);
    const auto picture = blockPicture();
    present(picture);
    const std::uint32_t frame = vkCtx.currentFrame;
    const VkSwapchainKHR swapchain = vkCtx.swapchain.swapchain;

    ShowWindow(window.handle, SW_MINIMIZE);
    pumpMessages();
    ASSERT_TRUE(IsIconic(window.handle));
    EXPECT_NO_THROW(present(picture, 5));
    EXPECT_EQ(vkCtx.currentFrame, frame);
    // The minimised window's zero size keeps the swap chain as it was.
    EXPECT_EQ(vkCtx.swapchain.swapchain, swapchain);

    ShowWindow(window.handle, SW_RESTORE);
    settle();
    EXPECT_NO_THROW(present(picture, 3));
    EXPECT_NE(vkCtx.swapchain.swapchain, VK_NULL_HANDLE);
    ASSERT_EQ(vkDeviceWaitIdle(vkCtx.device), VK_SUCCESS);
    expectShownLetterboxed(window.handle, picture, 0, 0, 800, 400);

    // A client area without height draws nothing and raises nothing; a
    // resize to a zero size changes nothing.
    const std::uint32_t before = vkCtx.currentFrame;
    const PresentTarget saved = testHost;
    testHost.clientHeight = 0;
    EXPECT_NO_THROW(present(picture, 2));
    EXPECT_EQ(vkCtx.currentFrame, before);
    testHost = saved;
    const VkSwapchainKHR current = vkCtx.swapchain.swapchain;
    resizeVulkanRenderer(testHost, 0, 400);
    resizeVulkanRenderer(testHost, 800, 0);
    EXPECT_EQ(vkCtx.swapchain.swapchain, current);
}

TEST_F(VulkanBackend, WindowWithoutASizeAtStartGetsItsSwapChainOnTheFirstResize) {
    TestWindow window(800, 400);
    testHost.clientWidth = 0;
    testHost.clientHeight = 0;
    initVulkanRenderer(testHost);
    EXPECT_NE(vkCtx.device, VK_NULL_HANDLE);
    EXPECT_EQ(vkCtx.swapchain.swapchain, VK_NULL_HANDLE);
    EXPECT_EQ(vkCtx.texture.width, 640u);
    const auto picture = blockPicture();
    EXPECT_NO_THROW(present(picture, 2));
    EXPECT_EQ(vkCtx.currentFrame, 0u);

    window.setClientSize(900, 450);
    ASSERT_NE(vkCtx.swapchain.swapchain, VK_NULL_HANDLE);
    present(picture, 3);
    ASSERT_EQ(vkDeviceWaitIdle(vkCtx.device), VK_SUCCESS);
    expectShownLetterboxed(window.handle, picture, 0, 0, 900, 450);
}

TEST_F(VulkanBackend, ResizeAndFullScreenRoundTripKeepPresenting) {
    TestWindow window(640, 320);
    initVulkanRenderer(testHost);
    auto picture = blockPicture();
    // A few hundred presents of a changing picture across a resize and a
    // full-screen round trip (the validation run checks them all).
    for (int i = 0; i < 300; ++i) {
        if (i == 100) window.setClientSize(900, 450);
        if (i == 160) window.enterFullScreen();
        if (i == 230) window.leaveFullScreen(700, 350);
        picture[(i % 320) * 1920 + (i % 640)] ^= 0x5A;
        present(picture);
    }
    const auto shown = blockPicture();
    presentUntilTheSwapChainIs(700, 350, shown);
    EXPECT_EQ(vkCtx.swapchain.extent.width, 700u);
    EXPECT_EQ(vkCtx.swapchain.extent.height, 350u);
    present(shown, 3);
    ASSERT_EQ(vkDeviceWaitIdle(vkCtx.device), VK_SUCCESS);
    expectShownLetterboxed(window.handle, shown, 0, 0, 700, 350);

    window.enterFullScreen();
    const int screenWidth = GetSystemMetrics(SM_CXSCREEN);
    const int screenHeight = GetSystemMetrics(SM_CYSCREEN);
    presentUntilTheSwapChainIs(static_cast<std::uint32_t>(screenWidth), static_cast<std::uint32_t>(screenHeight), shown);
    EXPECT_EQ(vkCtx.swapchain.extent.width, static_cast<std::uint32_t>(screenWidth));
    present(shown, 3);
    ASSERT_EQ(vkDeviceWaitIdle(vkCtx.device), VK_SUCCESS);
    const int dh = std::min(screenHeight, screenWidth / 2);
    const int dw = dh * 2;
    expectShownLetterboxed(window.handle, shown, (screenWidth - dw) / 2, (screenHeight - dh) / 2,
                           (screenWidth - dw) / 2 + dw, (screenHeight - dh) / 2 + dh);
}

TEST_F(VulkanBackend, ShutdownResetsTheRecordAndANewInitialiseStartsAfresh) {
    TestWindow window(800, 400);
    resizeVulkanRenderer(testHost, 800, 400);  // before initialise: nothing happens
    EXPECT_EQ(vkCtx.device, VK_NULL_HANDLE);
    EXPECT_EQ(vkCtx.swapchain.swapchain, VK_NULL_HANDLE);

    initVulkanRenderer(testHost);
    present(blockPicture(), 3);
    shutdownVulkanRenderer();
    EXPECT_EQ(vkCtx.instance, VK_NULL_HANDLE);
    EXPECT_EQ(vkCtx.device, VK_NULL_HANDLE);
    EXPECT_EQ(vkCtx.texture.width, 0u);
    EXPECT_EQ(vkCtx.currentFrame, 0u);
    EXPECT_TRUE(vkCtx.forceFullUpload[0] && vkCtx.forceFullUpload[1]);
    EXPECT_TRUE(vkCtx.previousFrames[0].empty());
    EXPECT_TRUE(vkCtx.swapchain.images.empty());
    shutdownVulkanRenderer();  // a second shutdown finds nothing to release

    initVulkanRenderer(testHost);
    const auto picture = noisePicture(3);
    present(picture);
    EXPECT_EQ(readTexture(), asRgba(picture));
}

// ---------------------------------------------------------------------------
// The dungeon view.

// One frame of the dungeon as the engine hands it over: the maze, the start
// pose, an explored layer, a zeroed ghost block and a constant block of the
// game's defaults for a picture of the given size, one sample per pixel. The
// raycast program draws it although Mesa's device is a software one.
struct DungeonFrame {
    std::vector<std::uint8_t> explored = std::vector<std::uint8_t>(basementCellCount, 0);
    GhostBillboard ghost = GhostBillboard(ghostBillboardWordCount, 0);
    RaycastView view;

    DungeonFrame(std::uint32_t width, std::uint32_t height) {
        view.maze = raycastMaze(basementMap);
        findPlayerStart(basementMap, view.player);
        view.exploredMap = explored;
        view.mapRevision = 1;
        view.exploredRevision = 1;
        view.ghostBlock = ghost;
        view.forceGpu = true;
        RaycastConstants& c = view.constants;
        c.playerX = view.player.x;
        c.playerY = view.player.y;
        c.playerAngle = view.player.angle;
        c.playerFOV = view.player.fov;
        c.screenWidth = width;
        c.screenHeight = height;
        c.mapWidth = 59;
        c.mapHeight = 109;
        c.visualScale = 3.0f;
        c.torchRange = 6.0f;
        c.falloffMul = 0.85f;
        c.fovMul = 1.0f;
        c.supersample = 1;
        c.wallHeightUnits = 1.0f;
        c.measuredFPS = 60;
        c.mapOverlayZoom = 0.0f;
    }
    DungeonFrame(const DungeonFrame&) = delete;
    DungeonFrame& operator=(const DungeonFrame&) = delete;

    void turnTo(float angle) {
        view.player.angle = angle;
        view.constants.playerAngle = angle;
    }
};

void presentDungeon(const RaycastView& view, int times = 1) {
    for (int i = 0; i < times; ++i) {
        renderVulkanRaycast(testHost, view);
        pumpMessages();
    }
}

// The texture's RGBA bytes as a picture to check.
testing::PictureReader textureReader(const std::vector<std::uint8_t>& texture, std::uint32_t width) {
    return [&texture, width](int x, int y) {
        const std::uint8_t* p = &texture[(static_cast<std::size_t>(y) * width + x) * 4];
        return testing::PixelRgb{p[0], p[1], p[2]};
    };
}

// Every buffer copy recorded while a present runs, by size.
struct CopyRecorder {
    static inline std::vector<VkDeviceSize> sizes;
    static inline PFN_vkCmdCopyBuffer real = nullptr;
    CopyRecorder() {
        sizes.clear();
        real = vkCmdCopyBuffer;
        vkCmdCopyBuffer = [](VkCommandBuffer cmd, VkBuffer source, VkBuffer destination, std::uint32_t count,
                             const VkBufferCopy* regions) {
            for (std::uint32_t i = 0; i < count; ++i) sizes.push_back(regions[i].size);
            real(cmd, source, destination, count, regions);
        };
    }
    ~CopyRecorder() { vkCmdCopyBuffer = real; }
    std::vector<VkDeviceSize> take() {
        std::vector<VkDeviceSize> taken;
        taken.swap(sizes);
        return taken;
    }
};

TEST_F(VulkanBackend, DungeonUploadsTheMazeAndTheGhostBlockOnlyWhenTheyChange) {
    TestWindow window(640, 320);
    testHost.raycastActive = true;
    initVulkanRenderer(testHost);
    DungeonFrame frame(640, 320);
    CopyRecorder copies;

    presentDungeon(frame.view);
    EXPECT_EQ(copies.take(), (std::vector<VkDeviceSize>{12864, 524320})) << "first frame: both blocks";
    EXPECT_EQ(vkCtx.raycastUploads.tileBufferSize, 12864u);
    EXPECT_EQ(vkCtx.raycastUploads.ghostBufferSize, 524320u);
    EXPECT_EQ(vkCtx.raycastUploads.uploadSliceSize, 537184u);
    EXPECT_NE(vkCtx.raycastUpload.buffer, VK_NULL_HANDLE);
    EXPECT_FALSE(vkCtx.raycastDescriptorsDirty);
    EXPECT_EQ(vkCtx.raycastUploads.uploadedMap, basementMap.front().data());
    EXPECT_EQ(vkCtx.raycastUploads.uploadedExploredRevision, 1u);

    presentDungeon(frame.view, 3);
    EXPECT_TRUE(copies.take().empty()) << "nothing changed: nothing uploaded";

    frame.explored[107 * 59 + 29] = 1;
    frame.view.exploredRevision = 2;
    presentDungeon(frame.view);
    EXPECT_EQ(copies.take(), (std::vector<VkDeviceSize>{12864, 524320})) << "the explored layer changed";

    frame.view.ghostVisible = true;
    presentDungeon(frame.view, 2);
    EXPECT_EQ(copies.take(), (std::vector<VkDeviceSize>{524320, 524320})) << "the ghost block while it shows";
    frame.view.ghostVisible = false;
    presentDungeon(frame.view, 2);
    EXPECT_EQ(copies.take(), (std::vector<VkDeviceSize>{524320})) << "once more after it, then nothing";
    EXPECT_EQ(vkCtx.currentFrame, 1u) << "nine frames presented";
}

// A maze is uploaded and walked at the size it comes with, whatever the
// constants say: a 7 x 5 room with a pillar, its border all wall, looks as it
// does in the corner of a 59 x 109 grid that is wall everywhere else.
TEST_F(VulkanBackend, DungeonOfAnotherSizeIsUploadedAndWalkedAtItsOwnSize) {
    TestWindow window(320, 160);
    testHost.raycastActive = true;
    initVulkanRenderer(testHost);
    constexpr std::uint32_t width = 7;
    constexpr std::uint32_t height = 5;
    std::vector<std::uint8_t> room(width * height, 1);
    for (std::uint32_t y = 1; y + 1 < height; ++y) {
        for (std::uint32_t x = 1; x + 1 < width; ++x) room[y * width + x] = 0;
    }
    room[2 * width + 4] = 1;  // the pillar
    const std::vector<std::uint8_t> roomExplored(width * height, 0);
    static BasementGrid grid;
    for (auto& row : grid) row.fill(1);
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) grid[y][x] = room[y * width + x];
    }

    DungeonFrame frame(320, 160);  // its constants name the 59 x 109 maze
    frame.view.player = RaycastPlayer{1.5f, 2.5f, 0.2f, frame.view.player.fov};
    frame.view.constants.playerX = 1.5f;
    frame.view.constants.playerY = 2.5f;
    frame.view.constants.playerAngle = 0.2f;
    frame.view.maze = RaycastMaze{room, width, height};
    frame.view.exploredMap = roomExplored;
    CopyRecorder copies;
    presentDungeon(frame.view);
    EXPECT_EQ(copies.take(), (std::vector<VkDeviceSize>{72, 524320})) << "7 x 5 cells and their flags, in words";
    EXPECT_EQ(vkCtx.raycastUploads.tileBufferSize, 72u);
    const auto small = readTexture();

    frame.view.maze = raycastMaze(grid);
    frame.view.exploredMap = frame.explored;
    presentDungeon(frame.view);
    EXPECT_EQ(copies.take(), (std::vector<VkDeviceSize>{12864, 524320})) << "the tile buffer made anew";
    const auto large = readTexture();
    ASSERT_EQ(small.size(), std::size_t{320} * 160 * 4);
    EXPECT_EQ(small, large);
    // A picture of the room: the pillar ahead and the walls, not an empty frame.
    EXPECT_GT(std::set<std::uint8_t>(small.begin(), small.end()).size(), 20u);

}

TEST_F(VulkanBackend, DungeonPictureHasItsWallsWhereCastRayProjectsThem) {
    TestWindow window(640, 320);
    testHost.raycastActive = true;
    initVulkanRenderer(testHost);
    DungeonFrame frame(640, 320);
    frame.view.constants.falloffMul = 0.0f;  // no darkening toward the corners: the ceiling's tint stays visible
    const float turns[] = {4.712389f, 3.6f, 0.4f};
    for (float angle : turns) {
        SCOPED_TRACE(::testing::Message() << "angle " << angle);
        frame.turnTo(angle);
        presentDungeon(frame.view);
        const auto texture = readTexture();
        ASSERT_EQ(texture.size(), 640u * 320u * 4u);
        const auto findings = testing::checkRaycastPicture(textureReader(texture, 640), basementMap,
                                                           frame.view.constants, 7.0f);
        for (const std::string& failure : findings.failures) ADD_FAILURE() << failure;
        EXPECT_GT(findings.columnsChecked, 100);
        // Stone and floor share their mean shade, so a wall's lowest rows can
        // match the floor by chance; drawn as floor they would all match.
        EXPECT_GE(findings.wallBottomsSeen * 2, findings.wallBottomsChecked)
            << findings.wallBottomsSeen << " of " << findings.wallBottomsChecked
            << " walls show their lower rows apart from the floor's shade";
        for (std::size_t i = 3; i < texture.size(); i += 4) ASSERT_EQ(texture[i], 255) << "alpha at byte " << i;
    }
    // The swap-chain image shows the texture as it is (a 1:1 blit).
    presentDungeon(frame.view, 2);
    ASSERT_EQ(vkDeviceWaitIdle(vkCtx.device), VK_SUCCESS);
    const auto texture = readTexture();
    const auto differing = [&texture](const Capture& capture) {
        int count = 0;
        for (int y = 0; y < 320; ++y) {
            for (int x = 0; x < 640; ++x) {
                const std::uint8_t* p = &texture[(static_cast<std::size_t>(y) * 640 + x) * 4];
                if (capture.at(x, y) != Rgb{p[0], p[1], p[2]}) ++count;
            }
        }
        return count;
    };
    const Capture capture = captureShowing(
        window.handle,
        [&] {
            presentDungeon(frame.view);
            ASSERT_EQ(vkDeviceWaitIdle(vkCtx.device), VK_SUCCESS);
        },
        [&](const Capture& shown) { return shown.width == 640 && differing(shown) == 0; });
    ASSERT_EQ(capture.width, 640);
    EXPECT_EQ(differing(capture), 0);
}

TEST_F(VulkanBackend, DungeonFollowsTheWindowThroughResizeAndFullScreen) {
    TestWindow window(640, 320);
    testHost.raycastActive = true;
    initVulkanRenderer(testHost);
    DungeonFrame small(640, 320);
    presentDungeon(small.view, 2);

    // The texture follows the swap chain whichever way it is rebuilt: at
    // the window's size message or, when the surface still told the old
    // size then, at the present that finds it outdated. Either is the last
    // thing done before the size is reached, so no frame has used the new
    // texture yet.
    window.setClientSize(900, 450);
    presentUntilTheSwapChainIs(900, 450, [&small] { presentDungeon(small.view); });
    ASSERT_EQ(vkCtx.swapchain.extent.width, 900u);
    EXPECT_EQ(vkCtx.texture.width, 900u);
    EXPECT_EQ(vkCtx.texture.height, 450u);
    EXPECT_TRUE(vkCtx.raycastDescriptorsDirty) << "the new texture needs its descriptor";
    DungeonFrame large(640, 320);  // sized for the old window: the back end draws at its own size
    large.view.constants.falloffMul = 0.0f;
    presentDungeon(large.view, 2);
    EXPECT_FALSE(vkCtx.raycastDescriptorsDirty);
    const auto texture = readTexture();
    ASSERT_EQ(texture.size(), 900u * 450u * 4u);
    RaycastConstants drawn = large.view.constants;
    drawn.screenWidth = 900;
    drawn.screenHeight = 450;
    const auto findings = testing::checkRaycastPicture(textureReader(texture, 900), basementMap, drawn, 7.0f);
    for (const std::string& failure : findings.failures) ADD_FAILURE() << failure;
    EXPECT_GT(findings.columnsChecked, 150);

    window.enterFullScreen();
    const auto screenWidth = static_cast<std::uint32_t>(GetSystemMetrics(SM_CXSCREEN));
    const auto screenHeight = static_cast<std::uint32_t>(GetSystemMetrics(SM_CYSCREEN));
    presentUntilTheSwapChainIs(screenWidth, screenHeight, [&large] { presentDungeon(large.view); });
    presentDungeon(large.view, 3);
    EXPECT_EQ(vkCtx.texture.width, screenWidth);
    EXPECT_EQ(vkCtx.texture.height, screenHeight);
    window.leaveFullScreen(640, 320);
    presentUntilTheSwapChainIs(640, 320, [&large] { presentDungeon(large.view); });
    presentDungeon(large.view, 3);
    EXPECT_EQ(vkCtx.texture.width, 640u);
    EXPECT_EQ(vkCtx.texture.height, 320u);
}

EngineTime walkClockNow;

// The dungeon as the engine runs it: entered, W held for 300 frame updates 20
// ms apart with a resize half-way, each frame the dungeon's own view (its
// settings, fog of war and constant block) drawn through the back end. The
// last picture shows the pose the walk reached.
TEST_F(VulkanBackend, DungeonWalkedThroughTheEngineHooksDrawsThePoseItReached) {
    appConfig = nlohmann::json::parse(defaultConfigText);
    appConfig["raycastSupersample"] = 1;
    appConfig["raycastFalloffMul"] = 0.0;  // the ceiling's tint stays visible in the corners
    appConfig["raycastForceGpu"] = true;   // the program, on Mesa's software device
    engineState = EngineState{};
    engineState.clientWidth = 320;
    engineState.clientHeight = 160;
    connectDungeon(engineState);
    walkClockNow = EngineTime{};
    engineClockSource = [] { return walkClockNow; };
    TestWindow window(320, 160);
    testHost.raycastActive = true;
    initVulkanRenderer(testHost);
    engineState.dungeon.module->enter(engineState);
    engineState.dungeon.module->step(engineState);  // the first update only starts the clock
    DungeonInput walk{DungeonInput::Kind::keyDown};
    walk.key = 'W';
    engineState.dungeon.module->input(engineState, walk);
    for (int n = 0; n < 300; ++n) {
        if (n == 150) {
            window.setClientSize(400, 200);
            engineState.clientWidth = 400;
            engineState.clientHeight = 200;
        }
        walkClockNow += std::chrono::milliseconds(20);
        engineState.dungeon.module->step(engineState);
        renderVulkanRaycast(testHost, engineState.dungeon.module->view(engineState));
        pumpMessages();
    }
    walk.kind = DungeonInput::Kind::keyUp;
    engineState.dungeon.module->input(engineState, walk);
    engineClockSource = nullptr;
    // 300 updates of 20 ms at 12 cells a second: 72 cells up the corridor.
    EXPECT_NEAR(engineState.raycast.player.y, 107.5f - 72.0f, 1e-2f);
    EXPECT_FLOAT_EQ(engineState.raycast.player.x, 29.5f);

    const RaycastView last = engineState.dungeon.module->view(engineState);
    renderVulkanRaycast(testHost, last);
    ASSERT_EQ(vkDeviceWaitIdle(vkCtx.device), VK_SUCCESS);
    const auto texture = readTexture();
    ASSERT_EQ(texture.size(), 400u * 200u * 4u);
    EXPECT_EQ(last.constants.playerY, engineState.raycast.player.y);
    const auto findings = testing::checkRaycastPicture(textureReader(texture, 400), basementMap, last.constants, 7.0f);
    for (const std::string& failure : findings.failures) ADD_FAILURE() << failure;
    EXPECT_GT(findings.columnsChecked, 60);
    engineState.session.viewHooks.erase("raycast");
    showDungeonCursor(dungeonRuntime(engineState));
    engineState = EngineState{};
}

// A ghost block whose two frames show an opaque magenta figure in texel rows
// 0..247 (its feet on row 248, as the cut-out sprites stand) over nothing.
void putMagentaGhost(GhostBillboard& block, float x, float y) {
    std::fill(block.begin(), block.end(), 0u);
    block[0] = 1;
    block[1] = 256;
    block[2] = 256;
    block[3] = std::bit_cast<std::uint32_t>(x);
    block[4] = std::bit_cast<std::uint32_t>(y);
    block[5] = std::bit_cast<std::uint32_t>(1.0f);
    block[6] = std::bit_cast<std::uint32_t>(3.0f * 1.4f);
    block[7] = std::bit_cast<std::uint32_t>(0.0f);
    const std::uint32_t magenta = 255u | 0u << 8 | 255u << 16 | 255u << 24;
    for (std::size_t frame = 0; frame < 2; ++frame) {
        for (std::size_t row = 0; row < 248; ++row) {
            const std::size_t start = ghostBillboardHeaderWords + frame * ghostFrameWords + row * 256;
            std::fill(block.begin() + static_cast<std::ptrdiff_t>(start),
                      block.begin() + static_cast<std::ptrdiff_t>(start + 256), magenta);
        }
    }
}

bool magentaish(const std::uint8_t* p) { return p[0] > p[1] + 60 && p[2] > p[1] + 60; }

TEST_F(VulkanBackend, DungeonGhostStandsOnTheFloorAndHidesBehindWalls) {
    TestWindow window(640, 320);
    testHost.raycastActive = true;
    initVulkanRenderer(testHost);
    DungeonFrame frame(640, 320);
    frame.turnTo(4.712389f);  // north, up the corridor of column 29
    presentDungeon(frame.view);
    const auto plain = readTexture();

    // Ten cells ahead: the floor line at that depth is row 160 + 160 * 3 / 10
    // = 208; the figure is 160 * 4.2 / 10 = 67.2 rows tall, its feet on row 248
    // of 256.
    putMagentaGhost(frame.ghost, frame.view.player.x, frame.view.player.y - 10.0f);
    frame.view.ghostVisible = true;
    presentDungeon(frame.view);
    const auto withGhost = readTexture();
    int firstRow = -1;
    int lastRow = -1;
    for (int y = 0; y < 320; ++y) {
        if (!magentaish(&withGhost[(static_cast<std::size_t>(y) * 640 + 320) * 4])) continue;
        if (firstRow < 0) firstRow = y;
        lastRow = y;
    }
    const double top = 208.0 - 67.2 * 248.0 / 256.0;
    EXPECT_NEAR(firstRow, top, 1.5);
    EXPECT_NEAR(lastRow, 207, 1.5) << "the feet on the floor line";
    // Dimmed by distance: 1 / 1.2 of full magenta at most.
    const std::uint8_t* middle = &withGhost[(static_cast<std::size_t>(175) * 640 + 320) * 4];
    EXPECT_NEAR(middle[0], 255.0 / 1.2, 40.0);
    // Pixels outside the sprite keep their colour.
    int changedOutside = 0;
    for (int y = 0; y < 320; ++y) {
        for (int x = 0; x < 640; ++x) {
            if (x >= 280 && x <= 360 && y >= 140 && y <= 210) continue;
            const std::size_t i = (static_cast<std::size_t>(y) * 640 + x) * 4;
            if (std::memcmp(&plain[i], &withGhost[i], 4) != 0) ++changedOutside;
        }
    }
    EXPECT_EQ(changedOutside, 0);

    // In the room beyond the corridor's east wall: hidden.
    putMagentaGhost(frame.ghost, 32.5f, 103.5f);
    presentDungeon(frame.view);
    EXPECT_EQ(readTexture(), plain);
    // Behind the player: nothing.
    putMagentaGhost(frame.ghost, frame.view.player.x, frame.view.player.y + 0.5f);
    presentDungeon(frame.view);
    EXPECT_EQ(readTexture(), plain);
}

// The raycast program gone, as a failed creation leaves it.
void dropRaycastProgram() {
    ASSERT_EQ(vkDeviceWaitIdle(vkCtx.device), VK_SUCCESS);
    destroyVulkanComputeProgram(vkCtx.device, vkCtx.raycast);
    ASSERT_EQ(vkCtx.raycast.pipeline, VK_NULL_HANDLE);
}

void fillBgraPattern(const RaycastView&, std::uint8_t* pixels, std::uint64_t pitch, std::int32_t width, std::int32_t height) {
    for (std::int32_t y = 0; y < height; ++y) {
        for (std::int32_t x = 0; x < width; ++x) {
            std::uint8_t* p = pixels + static_cast<std::uint64_t>(y) * pitch + static_cast<std::uint64_t>(x) * 4;
            p[0] = 0x10;
            p[1] = 0x20;
            p[2] = 0x30;
            p[3] = 0xFF;
        }
    }
    // One pixel apart, to tell rows and columns from each other.
    std::uint8_t* marked = pixels + 7 * pitch + 5 * 4;
    marked[0] = 0xC0;
    marked[2] = 0x01;
}

TEST_F(VulkanBackend, DungeonWithoutAMazeOrWithoutItsProgramDrawsNothing) {
    TestWindow window(640, 320);
    testHost.raycastActive = true;
    initVulkanRenderer(testHost);
    DungeonFrame frame(640, 320);
    const RaycastMaze maze = frame.view.maze;
    frame.view.maze = {};
    presentDungeon(frame.view);
    EXPECT_EQ(vkCtx.currentFrame, 0u) << "no maze";
    // Cells that do not cover the size they claim are no maze either.
    frame.view.maze = RaycastMaze{maze.cells.first(maze.cells.size() - 1), maze.width, maze.height};
    presentDungeon(frame.view);
    EXPECT_EQ(vkCtx.currentFrame, 0u) << "one cell short";
    EXPECT_EQ(vkCtx.tileMap.buffer, VK_NULL_HANDLE);

    // Without the program the processor renderer would draw it: none given,
    // or a processor renderer but no maze, draws nothing.
    dropRaycastProgram();
    frame.view.maze = maze;
    frame.view.drawOnProcessor = nullptr;
    presentDungeon(frame.view);
    EXPECT_EQ(vkCtx.currentFrame, 0u) << "no program and no processor renderer";
    frame.view.maze = {};
    frame.view.drawOnProcessor = fillBgraPattern;
    presentDungeon(frame.view);
    EXPECT_EQ(vkCtx.currentFrame, 0u) << "no program and no maze";
    EXPECT_EQ(vkCtx.raycastStaging.mapping, nullptr);
    // The same frame with its maze is drawn: the checks above are not vacuous.
    frame.view.maze = maze;
    presentDungeon(frame.view);
    EXPECT_EQ(vkCtx.currentFrame, 1u);
}

TEST_F(VulkanBackend, ARaycastProgramThatFailsToBuildIsLeftOutAndTriedAgainAtTheNextRebuild) {
    static PFN_vkCreateComputePipelines realCreate = nullptr;
    TestWindow window(640, 320);
    testHost.raycastActive = true;
    initVulkanRenderer(testHost);
    // The entry points are fetched at initialise: replace the one that builds
    // pipelines afterwards, and rebuild the pipelines with the next resize.
    ASSERT_EQ(vkDeviceWaitIdle(vkCtx.device), VK_SUCCESS);
    destroyVulkanComputeProgram(vkCtx.device, vkCtx.rgbToImage);
    destroyVulkanComputeProgram(vkCtx.device, vkCtx.raycast);
    realCreate = vkCreateComputePipelines;
    vkCreateComputePipelines = [](VkDevice device, VkPipelineCache cache, std::uint32_t count,
                                  const VkComputePipelineCreateInfo* infos, const VkAllocationCallbacks* allocator,
                                  VkPipeline* pipelines) {
        if (infos[0].layout == vkCtx.raycast.pipelineLayout) return VK_ERROR_OUT_OF_DEVICE_MEMORY;
        return realCreate(device, cache, count, infos, allocator, pipelines);
    };
    window.setClientSize(660, 330);  // does not fail
    vkCreateComputePipelines = realCreate;
    EXPECT_NE(vkCtx.rgbToImage.pipeline, VK_NULL_HANDLE);
    EXPECT_EQ(vkCtx.raycast.pipeline, VK_NULL_HANDLE);
    EXPECT_EQ(vkCtx.raycast.pipelineLayout, VK_NULL_HANDLE);
    EXPECT_EQ(vkCtx.raycast.setLayout, VK_NULL_HANDLE);
    EXPECT_EQ(vkCtx.raycast.descriptorPool, VK_NULL_HANDLE);
    EXPECT_EQ(vkCtx.raycast.descriptorSets[0], VK_NULL_HANDLE);
    DungeonFrame frame(640, 320);
    presentDungeon(frame.view);
    EXPECT_EQ(vkCtx.currentFrame, 0u) << "no program and no processor renderer in the view: nothing presented";

    window.setClientSize(700, 350);
    EXPECT_NE(vkCtx.raycast.pipeline, VK_NULL_HANDLE);
    presentDungeon(frame.view);
    EXPECT_EQ(vkCtx.currentFrame, 1u);
}

TEST_F(VulkanBackend, DungeonWithoutItsProgramIsDrawnOnTheProcessorWithRedAndBlueInPlace) {
    TestWindow window(640, 320);
    testHost.raycastActive = true;
    initVulkanRenderer(testHost);
    dropRaycastProgram();
    DungeonFrame frame(640, 320);
    frame.view.drawOnProcessor = fillBgraPattern;
    presentDungeon(frame.view, 3);
    EXPECT_EQ(vkCtx.currentFrame, 1u) << "three frames presented";
    EXPECT_EQ(vkCtx.raycastStagingSliceSize, 640u * 320u * 4u);
    EXPECT_NE(vkCtx.raycastStaging.mapping, nullptr);
    EXPECT_EQ(vkCtx.tileMap.buffer, VK_NULL_HANDLE) << "no uploads for a program that is not there";

    const auto texture = readTexture();
    ASSERT_EQ(texture.size(), 640u * 320u * 4u);
    int wrong = 0;
    for (std::size_t i = 0; i < texture.size(); i += 4) {
        const bool marked = i == (7 * 640 + 5) * 4;
        const std::uint8_t red = marked ? 0x01 : 0x30;
        const std::uint8_t blue = marked ? 0xC0 : 0x10;
        if (texture[i] != red || texture[i + 1] != 0x20 || texture[i + 2] != blue || texture[i + 3] != 0xFF) ++wrong;
    }
    EXPECT_EQ(wrong, 0);
    const Capture capture = captureShowing(
        window.handle,
        [&] {
            presentDungeon(frame.view);
            ASSERT_EQ(vkDeviceWaitIdle(vkCtx.device), VK_SUCCESS);
        },
        [](const Capture& shown) {
            return shown.width == 640 && shown.at(100, 100) == Rgb{0x30, 0x20, 0x10} &&
                   shown.at(5, 7) == Rgb{0x01, 0x20, 0xC0};
        });
    ASSERT_EQ(capture.width, 640);
    EXPECT_EQ(capture.at(100, 100), (Rgb{0x30, 0x20, 0x10}));
    EXPECT_EQ(capture.at(5, 7), (Rgb{0x01, 0x20, 0xC0}));

    // A new size brings a staging buffer of that size. The rebuild tries the
    // raycast program again; it fails again here.
    window.setClientSize(700, 350);
    ASSERT_EQ(vkCtx.texture.width, 700u);
    dropRaycastProgram();
    presentDungeon(frame.view);
    EXPECT_EQ(vkCtx.raycastStagingSliceSize, 700u * 350u * 4u);
    const auto resized = readTexture();
    ASSERT_EQ(resized.size(), 700u * 350u * 4u);
    EXPECT_EQ(resized[(349 * 700 + 699) * 4], 0x30);
}

// The dungeon entered at its start pose, 640 x 320 with 4 samples, drawing
// into a test window (the dungeon sets that window's title); on leaving the
// scope the engine, the dungeon's platform and the settings are put back, also
// when an assertion ended the test early.
struct DungeonInTestWindow {
    explicit DungeonInTestWindow(HWND window) {
        connectDungeon(engineState);
        appConfig = nlohmann::json::object();
        appConfig["raycastSupersample"] = 4;
        engineState.clientWidth = 640;
        engineState.clientHeight = 320;
        enterRaycastMode(engineState, dungeonRuntime(engineState));
        engineState.measuredFps = 60.0;
        previousWindow = engineState.window.rendererWindow;
        engineState.window.rendererWindow = window;
        installDungeonPlatform();
    }
    ~DungeonInTestWindow() {
        engineState.window.rendererWindow = previousWindow;
        showDungeonCursor(dungeonRuntime(engineState));
        dungeonPlatform = DungeonPlatform{};
        engineState.session.viewHooks.erase("raycast");
        engineState = EngineState{};
        appConfig = nlohmann::json::object();
    }
    DungeonInTestWindow(const DungeonInTestWindow&) = delete;
    DungeonInTestWindow& operator=(const DungeonInTestWindow&) = delete;
    void* previousWindow = nullptr;
};

constexpr std::size_t dungeonTextureBytes = 640 * 320 * 4;

// The pixels of the presented texture (BGRA, dungeonTextureBytes long) that
// differ from the processor renderer's picture of the current pose (RGBA);
// alpha is compared only when asked.
int pixelsDifferingFromTheProcessor(const std::vector<std::uint8_t>& texture, bool withAlpha) {
    std::vector<std::uint8_t> expected(dungeonTextureBytes);
    renderDungeonFrame(engineState, dungeonRuntime(engineState), basementMap, expected.data(), 640 * 4, 640, 320);
    int differing = 0;
    for (std::size_t i = 0; i < texture.size(); i += 4) {
        if (texture[i] != expected[i + 2] || texture[i + 1] != expected[i + 1] || texture[i + 2] != expected[i] ||
            (withAlpha && texture[i + 3] != expected[i + 3])) {
            ++differing;
        }
    }
    return differing;
}

TEST_F(VulkanBackend, DungeonOnTheProcessorShowsRenderRaycastViewsPictureAndTitle) {
    TestWindow window(640, 320);
    testHost.raycastActive = true;
    initVulkanRenderer(testHost);
    dropRaycastProgram();
    const DungeonInTestWindow dungeon(window.handle);

    const RaycastView view = dungeonRaycastView(engineState, dungeonRuntime(engineState));
    ASSERT_NE(view.drawOnProcessor, nullptr);
    presentDungeon(view);
    const auto texture = readTexture();
    ASSERT_EQ(texture.size(), dungeonTextureBytes);
    EXPECT_EQ(pixelsDifferingFromTheProcessor(texture, true), 0);
    const auto centre = &texture[(160 * 640 + 320) * 4];
    EXPECT_EQ(centre[3], 128) << "the centre dot";

    char title[300] = {};
    GetWindowTextA(window.handle, title, sizeof title);
    EXPECT_STREQ(title, "tavrin  |  Edges: 3131  Tiles: 0 not loaded  WH: 3.0  RecWH: 2.36");
    // Leaving the dungeon view: the next 2-D frame gives the title back.
    engineState.dungeon.module->leaveView();
    GetWindowTextA(window.handle, title, sizeof title);
    EXPECT_EQ(std::string(title), std::string(appVersion));

}

std::vector<std::string> dungeonPathLines() {
    std::vector<std::string> lines;
    for (const std::string& line : logSnapshot()) {
        if (line.find("Dungeon view drawn") != std::string::npos) lines.push_back(line);
    }
    return lines;
}

// Mesa's device is of the CPU type: with the program built, the dungeon is
// still drawn by the processor renderer (its exact picture and its title),
// and the log says so once; with raycastForceGpu the program draws it (its
// inputs go to the device) and the log says that once.
TEST_F(VulkanBackend, OnASoftwareDeviceTheProcessorDrawsTheDungeonUnlessTheSettingKeepsTheProgram) {
    TestWindow window(640, 320);
    testHost.raycastActive = true;
    initVulkanRenderer(testHost);
    ASSERT_TRUE(vkCtx.dungeonDevice.software) << vkCtx.dungeonDevice.name;
    ASSERT_NE(vkCtx.raycast.pipeline, VK_NULL_HANDLE);
    const DungeonInTestWindow dungeon(window.handle);
    clearLog();

    for (int frame = 0; frame < 3; ++frame) presentDungeon(dungeonRaycastView(engineState, dungeonRuntime(engineState)));
    EXPECT_EQ(vkCtx.tileMap.buffer, VK_NULL_HANDLE) << "the program got its inputs";
    EXPECT_NE(vkCtx.raycastStaging.mapping, nullptr);
    const auto texture = readTexture();
    ASSERT_EQ(texture.size(), dungeonTextureBytes);
    EXPECT_EQ(pixelsDifferingFromTheProcessor(texture, false), 0);
    char title[300] = {};
    GetWindowTextA(window.handle, title, sizeof title);
    EXPECT_NE(std::string(title).find("Edges:"), std::string::npos) << title;
    std::vector<std::string> lines = dungeonPathLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("[  ENGINE] Dungeon view drawn on the processor: " + vkCtx.dungeonDevice.name +
                            " is a software graphics device"),
              std::string::npos)
        << lines[0];

    appConfig["raycastForceGpu"] = true;
    for (int frame = 0; frame < 3; ++frame) presentDungeon(dungeonRaycastView(engineState, dungeonRuntime(engineState)));
    EXPECT_NE(vkCtx.tileMap.buffer, VK_NULL_HANDLE) << "the program's inputs were uploaded";
    EXPECT_EQ(vkCtx.raycastUploads.uploadedMap, basementMap.front().data());
    lines = dungeonPathLines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[1].find("Dungeon view drawn by the raycast program on " + vkCtx.dungeonDevice.name +
                            ", a software graphics device, as raycastForceGpu asks"),
              std::string::npos)
        << lines[1];

    clearLog();
}

// How closely the raycast program's picture (RGBA) follows the processor
// renderer's (BGRA) of the same pose and fog, outside the frame-rate box and
// the centre dot, which only the processor draws.
struct PictureAgreement {
    int compared = 0;
    int within = 0;  // no channel more than 3 apart
    int largest = 0;
    double share() const { return compared == 0 ? 0.0 : static_cast<double>(within) / compared; }
};

PictureAgreement comparePictures(const std::vector<std::uint8_t>& gpu, const std::vector<std::uint8_t>& cpu, int width,
                                 int height) {
    const int scale = width >= 1200 ? 3 : 2;
    const int textWidth = 7 * 4 * scale - scale;
    const int startX = std::max(4, width - textWidth - 10);
    const auto excluded = [&](int x, int y) {
        const bool fpsBox = y >= 5 && y < 5 * scale + 11 && x >= startX - 4 && x < startX + textWidth + 4;
        const bool dot = (x == width / 2 || x == width / 2 - 1) && (y == height / 2 || y == height / 2 - 1);
        return fpsBox || dot;
    };
    PictureAgreement agreement;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            if (excluded(x, y)) continue;
            const std::size_t i = (static_cast<std::size_t>(y) * width + x) * 4;
            int worst = 0;
            for (int c = 0; c < 3; ++c) worst = std::max(worst, std::abs(int(gpu[i + c]) - int(cpu[i + 2 - c])));
            ++agreement.compared;
            if (worst <= 3) ++agreement.within;
            agreement.largest = std::max(agreement.largest, worst);
        }
    }
    return agreement;
}

int differingPixels(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
    int differing = 0;
    for (std::size_t i = 0; i + 3 < a.size() && i + 3 < b.size(); i += 4) {
        if (std::memcmp(&a[i], &b[i], 3) != 0) ++differing;
    }
    return differing;
}

// The dungeon as the window drives it, drawn by the raycast program and by the
// processor renderer: at the start pose, after a mouse turn, with the map laid
// over at zoom 4 ('M' through the window procedure) and after two wheel steps.
TEST_F(VulkanBackend, RaycastProgramAndProcessorRendererDrawTheSamePictureOfAPose) {
    TestWindow window(640, 320);
    testHost.raycastActive = true;
    initVulkanRenderer(testHost);
    ASSERT_NE(vkCtx.raycast.pipeline, VK_NULL_HANDLE);
    appConfig = nlohmann::json::parse(defaultConfigText);
    appConfig["raycastSupersample"] = 4;
    appConfig["mlookSensitivity"] = 100;  // 0.005 radians per count
    appConfig["raycastForceGpu"] = true;  // the program, on Mesa's software device
    engineState = EngineState{};
    connectDungeon(engineState);
    engineState.clientWidth = 640;
    engineState.clientHeight = 320;
    engineState.dungeon.module->enter(engineState);
    engineState.measuredFps = 60.0;

    const auto drawBoth = [&](const char* scene) {
        SCOPED_TRACE(scene);
        presentDungeon(engineState.dungeon.module->view(engineState));
        auto gpu = readTexture();
        std::vector<std::uint8_t> cpu(640 * 320 * 4);
        renderDungeonFrame(engineState, dungeonRuntime(engineState), basementMap, cpu.data(), 640 * 4, 640, 320);
        EXPECT_EQ(gpu.size(), cpu.size());
        if (gpu.size() != cpu.size()) return gpu;
        const PictureAgreement agreement = comparePictures(gpu, cpu, 640, 320);
        EXPECT_GE(agreement.share(), 0.99) << agreement.compared - agreement.within << " of " << agreement.compared
                                           << " pixels more than 3 apart, largest difference " << agreement.largest;
        return gpu;
    };

    const auto start = drawBoth("start pose");
    const float startAngle = engineState.raycast.player.angle;
    DungeonInput turn{DungeonInput::Kind::mouseMotion};
    turn.dx = 120;
    engineState.dungeon.module->input(engineState, turn);
    EXPECT_NEAR(engineState.raycast.player.angle, startAngle + 0.6f, 1e-4f);
    const auto turned = drawBoth("turned by 120 counts");
    EXPECT_GT(differingPixels(start, turned), 640 * 320 / 4) << "the turn shows another view";

    // The window procedure reaches the engine through the window's record,
    // which the test window is given here as the main window is at its making.
    MainWindow record{engineState};
    record.handle = window.handle;
    SetWindowLongPtrW(window.handle, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&record));
    struct DetachRecord {
        HWND handle;
        ~DetachRecord() { SetWindowLongPtrW(handle, GWLP_USERDATA, 0); }
    } detach{window.handle};
    mainWindowProc(window.handle, WM_KEYDOWN, 'M', 1);
    ASSERT_TRUE(engineState.raycast.mapOverlayVisible);
    EXPECT_FLOAT_EQ(engineState.raycast.mapOverlayZoom, 4.0f);
    const auto mapped = drawBoth("map at zoom 4");
    EXPECT_GT(differingPixels(turned, mapped), 640 * 320 * 9 / 10) << "the map darkens the view";

    for (int step = 0; step < 2; ++step) mainWindowProc(window.handle, WM_MOUSEWHEEL, MAKEWPARAM(0, WHEEL_DELTA), 0);
    EXPECT_NEAR(engineState.raycast.mapOverlayZoom, 4.6f, 1e-5f);
    const auto zoomed = drawBoth("map after two wheel steps");
    EXPECT_GT(differingPixels(mapped, zoomed), 0) << "the wheel zooms the map";

    mainWindowProc(window.handle, WM_KEYDOWN, 'M', 1);
    EXPECT_FALSE(engineState.raycast.mapOverlayVisible);

    showDungeonCursor(dungeonRuntime(engineState));
    engineState.session.viewHooks.erase("raycast");
    engineState = EngineState{};
    appConfig = nlohmann::json::object();
}

TEST_F(VulkanBackend, DungeonFrameSwapChainTransitionWaitsForTheAcquisition) {
    static VkPipelineStageFlags transitionStages = 0;
    static VkPipelineStageFlags waitStages = 0;
    static int transitions = 0;
    static PFN_vkCmdPipelineBarrier realBarrier = nullptr;
    static PFN_vkQueueSubmit realSubmit = nullptr;
    transitions = 0;
    TestWindow window(800, 400);
    testHost.raycastActive = true;
    initVulkanRenderer(testHost);
    realBarrier = vkCmdPipelineBarrier;
    realSubmit = vkQueueSubmit;
    vkCmdPipelineBarrier = [](VkCommandBuffer cmd, VkPipelineStageFlags src, VkPipelineStageFlags dst,
                              VkDependencyFlags flags, std::uint32_t memoryCount, const VkMemoryBarrier* memory,
                              std::uint32_t bufferCount, const VkBufferMemoryBarrier* buffers, std::uint32_t imageCount,
                              const VkImageMemoryBarrier* images) {
        for (std::uint32_t i = 0; i < imageCount; ++i) {
            for (VkImage image : vkCtx.swapchain.images) {
                if (images[i].image == image && images[i].oldLayout == VK_IMAGE_LAYOUT_UNDEFINED) {
                    transitionStages = src;
                    ++transitions;
                }
            }
        }
        realBarrier(cmd, src, dst, flags, memoryCount, memory, bufferCount, buffers, imageCount, images);
    };
    vkQueueSubmit = [](VkQueue queue, std::uint32_t count, const VkSubmitInfo* submits, VkFence fence) {
        if (count == 1 && submits[0].waitSemaphoreCount == 1) waitStages = submits[0].pWaitDstStageMask[0];
        return realSubmit(queue, count, submits, fence);
    };
    DungeonFrame frame(800, 400);
    presentDungeon(frame.view);
    vkCmdPipelineBarrier = realBarrier;
    vkQueueSubmit = realSubmit;
    ASSERT_EQ(transitions, 1);
    EXPECT_EQ(waitStages, static_cast<VkPipelineStageFlags>(VK_PIPELINE_STAGE_TRANSFER_BIT));
    EXPECT_NE(transitionStages & waitStages, 0u);
    EXPECT_EQ(transitionStages & VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT, 0u);
}

// Every create and destroy pair on the real device, under the validation run
// too: a resource is released whatever part of it was built, a released
// record is empty, and releasing it again does nothing. A leaked object would
// be reported by the layer when shutdown destroys the device.
TEST_F(VulkanBackend, ResourcesAreReleasedWhateverPartOfThemWasBuilt) {
    TestWindow window(640, 320);
    initVulkanRenderer(testHost);
    const VkDevice device = vkCtx.device;

    // A mapped buffer: written through its mapping, then released mapped.
    VulkanBuffer buffer;
    createMappedVulkanBuffer(device, vkCtx.memoryProperties, 4096, VK_BUFFER_USAGE_STORAGE_BUFFER_BIT, "map", buffer);
    EXPECT_NE(buffer.buffer, VK_NULL_HANDLE);
    EXPECT_NE(buffer.memory, VK_NULL_HANDLE);
    EXPECT_EQ(buffer.size, 4096u);
    ASSERT_NE(buffer.mapping, nullptr);
    std::memset(buffer.mapping, 0xA5, 4096);
    EXPECT_EQ(static_cast<const std::uint8_t*>(buffer.mapping)[4095], 0xA5);
    destroyVulkanBuffer(device, buffer);
    EXPECT_EQ(buffer.buffer, VK_NULL_HANDLE);
    EXPECT_EQ(buffer.memory, VK_NULL_HANDLE);
    EXPECT_EQ(buffer.mapping, nullptr);
    EXPECT_EQ(buffer.size, 0u);
    destroyVulkanBuffer(device, buffer);

    // No memory type fits: the buffer exists, its memory does not.
    const VkPhysicalDeviceMemoryProperties noMemory{};
    try {
        createVulkanBuffer(device, noMemory, 4096, VK_BUFFER_USAGE_STORAGE_BUFFER_BIT,
                           VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT, buffer);
        FAIL() << "a buffer got memory of no type";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Failed memory type");
    }
    EXPECT_NE(buffer.buffer, VK_NULL_HANDLE);
    EXPECT_EQ(buffer.memory, VK_NULL_HANDLE);
    destroyVulkanBuffer(device, buffer);
    EXPECT_EQ(buffer.buffer, VK_NULL_HANDLE);

    // An image whose memory finds no type: the image exists, its memory and
    // view do not, and the record does not claim a size.
    VulkanImage image;
    try {
        createVulkanImage(device, noMemory, 16, 16, VK_FORMAT_R8G8B8A8_UNORM, VK_IMAGE_USAGE_STORAGE_BIT,
                          VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT, image);
        FAIL() << "an image got memory of no type";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Failed memory type");
    }
    EXPECT_NE(image.image, VK_NULL_HANDLE);
    EXPECT_EQ(image.memory, VK_NULL_HANDLE);
    EXPECT_EQ(image.view, VK_NULL_HANDLE);
    EXPECT_EQ(image.width, 0u);
    destroyVulkanImage(device, image);
    EXPECT_EQ(image.image, VK_NULL_HANDLE);
    destroyVulkanImage(device, image);

    // A whole image, then released.
    createVulkanImage(device, vkCtx.memoryProperties, 16, 8, VK_FORMAT_R8G8B8A8_UNORM, VK_IMAGE_USAGE_STORAGE_BIT,
                      VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT, image);
    EXPECT_NE(image.view, VK_NULL_HANDLE);
    EXPECT_EQ(image.width, 16u);
    EXPECT_EQ(image.height, 8u);
    EXPECT_EQ(image.layout, VK_IMAGE_LAYOUT_UNDEFINED);
    image.layout = VK_IMAGE_LAYOUT_GENERAL;
    destroyVulkanImage(device, image);
    EXPECT_EQ(image.image, VK_NULL_HANDLE);
    EXPECT_EQ(image.memory, VK_NULL_HANDLE);
    EXPECT_EQ(image.view, VK_NULL_HANDLE);
    EXPECT_EQ(image.layout, VK_IMAGE_LAYOUT_UNDEFINED);

    // A program with only its set layout, then a whole one: both released.
    VulkanComputeProgram program;
    VkDescriptorSetLayoutCreateInfo layoutInfo{};
    layoutInfo.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO;
    ASSERT_EQ(vkCreateDescriptorSetLayout(device, &layoutInfo, nullptr, &program.setLayout), VK_SUCCESS);
    destroyVulkanComputeProgram(device, program);
    EXPECT_EQ(program.setLayout, VK_NULL_HANDLE);
    destroyVulkanComputeProgram(device, program);

    createVulkanComputeProgram(device, rgbToImageProgramBindings, sizeof(RgbToImageConstants), rgbToImageProgram(),
                               vulkanFramesInFlight, program);
    EXPECT_NE(program.pipeline, VK_NULL_HANDLE);
    EXPECT_NE(program.descriptorPool, VK_NULL_HANDLE);
    EXPECT_NE(program.descriptorSets[0], VK_NULL_HANDLE);
    EXPECT_NE(program.descriptorSets[1], VK_NULL_HANDLE);
    EXPECT_NE(program.descriptorSets[0], program.descriptorSets[1]);
    destroyVulkanComputeProgram(device, program);
    EXPECT_EQ(program.pipeline, VK_NULL_HANDLE);
    EXPECT_EQ(program.descriptorPool, VK_NULL_HANDLE);
    EXPECT_EQ(program.descriptorSets[0], VK_NULL_HANDLE);

    // An empty swap-chain record.
    VulkanSwapchain swapchain;
    destroyVulkanSwapchain(device, swapchain);
    EXPECT_EQ(swapchain.swapchain, VK_NULL_HANDLE);
}

TEST(RendererBackendTable, BothRecordsAreFilled) {
    const RendererOperations& vulkan = rendererBackends[0];
    // The entries over the process-wide record, not the ones taking a record.
    EXPECT_EQ(vulkan.initialise, static_cast<void (*)(const PresentTarget&)>(initVulkanRenderer));
    EXPECT_EQ(vulkan.presentFrame, static_cast<void (*)(const PresentTarget&, PresentedFrame)>(renderVulkanFrame));
    EXPECT_EQ(vulkan.resize,
              static_cast<void (*)(const PresentTarget&, std::uint32_t, std::uint32_t)>(resizeVulkanRenderer));
    EXPECT_EQ(vulkan.shutdown, static_cast<void (*)()>(shutdownVulkanRenderer));
    EXPECT_EQ(vulkan.presentRaycast,
              static_cast<void (*)(const PresentTarget&, const RaycastView&)>(renderVulkanRaycast));
    const RendererOperations& direct3d = rendererBackends[1];
    EXPECT_EQ(direct3d.initialise, &initD3d11Renderer);
    EXPECT_EQ(direct3d.presentRaycast, &renderD3d11Raycast);
    EXPECT_EQ(direct3d.presentFrame, &renderD3d11Frame);
    EXPECT_EQ(direct3d.resize, &resizeD3d11Renderer);
    EXPECT_EQ(direct3d.shutdown, &shutdownD3d11Renderer);
    EXPECT_TRUE(rendererBackendAvailable(rendererBackends, RendererBackend::Vulkan));
    EXPECT_TRUE(rendererBackendAvailable(rendererBackends, RendererBackend::DirectX));
}

// The engine drives the Vulkan record with the main window, its client size
// and the picture of its current view.
TEST_F(VulkanBackend, TheEnginePresentsItsPictureThroughTheVulkanRecord) {
    TestWindow window(960, 480);
    engineState.window.rendererTable = &rendererBackends;
    engineState.window.rendererBackend = RendererBackend::Vulkan;
    engineState.window.rendererReady = false;
    engineState.window.rendererWindow = window.handle;
    engineState.clientWidth = 960;
    engineState.clientHeight = 480;
    engineState.raycast.active = false;
    presentScale = 1.0f;
    initialiseActiveRenderer(engineState);
    ASSERT_TRUE(engineState.window.rendererReady);
    EXPECT_EQ(vkCtx.swapchain.extent.width, 960u);
    EXPECT_FLOAT_EQ(presentScale, 1.5f);

    // No view video, or one without frames: nothing drawn.
    engineState.viewVideo.reset();
    renderActiveView(engineState);
    engineState.viewVideo = std::make_unique<VdxVideo>();
    renderActiveView(engineState);
    EXPECT_EQ(vkCtx.currentFrame, 0u);

    // The view frame, clamped to the video's last frame.
    const auto picture = noisePicture(11);
    engineState.viewVideo->rgbFrames = {std::make_shared<const std::vector<std::uint8_t>>(noisePicture(12)),
                                        std::make_shared<const std::vector<std::uint8_t>>(picture)};
    engineState.viewFrame = 5;
    renderActiveView(engineState);
    EXPECT_EQ(vkCtx.currentFrame, 1u);
    EXPECT_EQ(readTexture(), asRgba(picture));
    engineState.viewVideo.reset();
    engineState.viewFrame = 0;

    // Resize carries the dungeon-view flag of the engine: in raycast mode the
    // texture follows the swap chain, back in 2-D it is 640 x 320 again.
    engineState.raycast.active = true;
    resizeActiveRenderer(engineState, 960, 480);
    EXPECT_EQ(vkCtx.texture.width, 960u);
    EXPECT_EQ(vkCtx.texture.height, 480u);
    engineState.raycast.active = false;
    resizeActiveRenderer(engineState, 960, 480);
    EXPECT_EQ(vkCtx.texture.width, 640u);
    shutdownActiveRenderer(engineState);
    EXPECT_FALSE(engineState.window.rendererReady);
    EXPECT_EQ(vkCtx.device, VK_NULL_HANDLE);
    engineState.window.rendererWindow = nullptr;
    engineState.clientWidth = 0;
    engineState.clientHeight = 0;
}

// Not part of the validation run: the invalid window handle is the point.
TEST(VulkanBackendErrors, AFailingCallRaisesItsTextAndResultAndShutdownReleasesWhatWasBuilt) {
    PresentTarget host{reinterpret_cast<void*>(static_cast<std::uintptr_t>(0x12345678)), 640, 320, false};
    try {
        initVulkanRenderer(host);
        shutdownVulkanRenderer();
        FAIL() << "a window that does not exist got a surface";
    } catch (const std::runtime_error& error) {
        const std::string text = error.what();
        const std::string head =
            "Vulkan call failed: pfnCreateWin32SurfaceKHR(vkCtx.instance, &surfInfo, nullptr, &vkCtx.surface) "
            "(VkResult=-";
        EXPECT_EQ(text.substr(0, head.size()), head) << text;
        EXPECT_EQ(text.back(), ')') << text;
    }
    // The instance made before the failure stays in the record until shutdown.
    EXPECT_NE(vkCtx.instance, VK_NULL_HANDLE);
    shutdownVulkanRenderer();
    EXPECT_EQ(vkCtx.instance, VK_NULL_HANDLE);
    EXPECT_EQ(vkCtx.surface, VK_NULL_HANDLE);
}

// Run only by the validation script, to show that the layers it relies on
// are active and report a synchronisation hazard: two writes to the texture
// without a barrier between them.
TEST_F(VulkanBackend, DISABLED_DeliberateHazardForTheValidationCheck) {
    TestWindow window(640, 320);
    initVulkanRenderer(testHost);
    ASSERT_EQ(vkDeviceWaitIdle(vkCtx.device), VK_SUCCESS);
    const VkCommandBuffer cmd = vkCtx.commandBuffers[0];
    VkCommandBufferBeginInfo begin{};
    begin.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO;
    vkBeginCommandBuffer(cmd, &begin);
    VkImageMemoryBarrier barrier{};
    barrier.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER;
    barrier.dstAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
    barrier.oldLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    barrier.newLayout = VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL;
    barrier.srcQueueFamilyIndex = barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.image = vkCtx.texture.image;
    barrier.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
    vkCmdPipelineBarrier(cmd, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT, 0, 0, nullptr, 0,
                         nullptr, 1, &barrier);
    const VkClearColorValue colour{};
    const VkImageSubresourceRange range{VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
    vkCmdClearColorImage(cmd, vkCtx.texture.image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, &colour, 1, &range);
    vkCmdClearColorImage(cmd, vkCtx.texture.image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, &colour, 1, &range);
    vkEndCommandBuffer(cmd);
    vkResetCommandBuffer(cmd, 0);
}

}  // namespace
}  // namespace tavrin
