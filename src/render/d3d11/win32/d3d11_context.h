#pragma once
// The Direct3D 11 back end's state: one record of owning COM pointers for the
// main window's device, swap chain, frame texture and programs. Shutting the
// back end down replaces the record with a default one, which releases all of
// it.

#include <windows.h>
#include <d3d11.h>
#include <dxgi1_4.h>
#include <wrl/client.h>

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "render/d3d11/d3d11_choices.h"
#include "render/d3d11/d3d11_raycast_uploads.h"
#include "render/dungeon_path.h"
#include "render/raycast_view.h"

namespace tavrin {

template <typename T>
using ComPtr = Microsoft::WRL::ComPtr<T>;

struct D3d11Context {
    ComPtr<ID3D11Device> device;
    ComPtr<ID3D11DeviceContext> context;
    ComPtr<IDXGISwapChain3> swapChain;
    HANDLE latencyHandle = nullptr;  // closed by shutdown

    ComPtr<ID3D11Texture2D> frameTexture;
    DXGI_FORMAT frameFormat = DXGI_FORMAT_B8G8R8A8_UNORM;

    ComPtr<ID3D11VertexShader> blitVs;
    ComPtr<ID3D11PixelShader> blitPs;
    ComPtr<ID3D11SamplerState> pointSampler;
    ComPtr<ID3D11ShaderResourceView> frameSrv;
    ComPtr<ID3D11Buffer> blitConstants;

    std::array<ComPtr<ID3D11RenderTargetView>, 2> backbufferRtv;
    std::uint32_t backbufferIndex = 0;
    D3d11BlitCache blitCache;

    std::uint32_t convertWidth = 0;
    std::uint32_t convertHeight = 0;
    std::vector<std::uint8_t> previousFrame;
    std::vector<std::uint8_t> cpuPixels;
    bool forceUpload = true;
    std::uint32_t frameWidth = 0;
    std::uint32_t frameHeight = 0;

    ComPtr<ID3D11ComputeShader> convertCs;
    ComPtr<ID3D11Buffer> inputRgbBuffer;
    ComPtr<ID3D11ShaderResourceView> inputRgbSrv;
    ComPtr<ID3D11UnorderedAccessView> frameUav;
    ComPtr<ID3D11Buffer> convertConstants;
    std::uint32_t inputRgbBytes = 0;

    // The dungeon view; raycastCs stays empty when its program cannot be made.
    ComPtr<ID3D11ComputeShader> raycastCs;
    ComPtr<ID3D11Texture2D> tileMapTexture;
    ComPtr<ID3D11ShaderResourceView> tileMapSrv;
    ComPtr<ID3D11Buffer> raycastConstants;
    std::vector<std::uint8_t> tileBytes;
    ComPtr<ID3D11Buffer> ghostBuffer;
    ComPtr<ID3D11ShaderResourceView> ghostSrv;
    D3d11RaycastUploadRecord raycastUploads;
    // The device's adapter; on a software one the dungeon view is drawn on
    // the processor (render/dungeon_path.h).
    DungeonDevice dungeonDevice;
    DungeonPathLog dungeonPathLog;
};

extern D3d11Context d3dCtx;

// Writes a line to the debugger output.
void d3d11DebugLine(std::string_view text);

// Creates the device and its immediate context on the best adapter, or on the
// default hardware adapter when none was chosen or creating on it failed.
// Throws "Failed D3D11 device".
void createD3d11Device(D3d11Context& ctx);

// The blit program, its sampler and constant block. Throws on failure.
void createBlitPipeline(D3d11Context& ctx);

// The conversion program and its constant block. Throws on failure.
void createConversionPipeline(D3d11Context& ctx);

// The frame texture of w x h with its views, the retained picture sized for
// it and the next upload made complete. Throws "Failed D3D texture" and the
// views' messages.
void createFrameTextures(D3d11Context& ctx, std::uint32_t width, std::uint32_t height);

// The raw RGB24 input buffer for a frame of w x h; nothing when it already
// has that size. Throws on failure.
void createInputRgbBuffer(D3d11Context& ctx, std::uint32_t width, std::uint32_t height);

// The raycast program and its constant block. A failure is not an error: the
// debugger output says why and the dungeon view goes without it.
void createRaycastPipeline(D3d11Context& ctx);

// Copies BGRA pixels (rows of `pitch` bytes) into the frame texture, swapping
// red and blue when the texture is R8G8B8A8.
void uploadFramePixels(D3d11Context& ctx, std::vector<std::uint8_t>& pixels, std::uint32_t pitch,
                       std::uint32_t width, std::uint32_t height);

// The dungeon view drawn on the processor (the raycast program is missing or
// its constants cannot be written): rendered into `cpuPixels` at the frame
// texture's size, which is the client's in the dungeon view, and uploaded
// into the texture. False, and nothing drawn, without a frame texture, a maze
// or a processor renderer in the view.
bool drawD3d11RaycastOnProcessor(D3d11Context& ctx, const RaycastView& view);

// Draws the frame texture into `target` (a client area of clientWidth x
// clientHeight) at `rect`, clearing the target to black first when the
// rectangle leaves part of it uncovered.
void blitToBackbuffer(D3d11Context& ctx, ID3D11RenderTargetView* target, std::int32_t clientWidth,
                      std::int32_t clientHeight, const D3d11BlitRect& rect, float sourceWidth, float sourceHeight);

}  // namespace tavrin
