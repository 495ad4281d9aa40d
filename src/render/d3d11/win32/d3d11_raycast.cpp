// Presenting the dungeon view through Direct3D 11: the maze and its explored
// flags as a small integer texture, the ghost block as a buffer and the
// frame's constants go to the GPU when they changed, the raycast program draws
// the view into the frame texture at the client's size, and the blit puts it
// on screen unscaled. Without the program the view is drawn on the processor
// and uploaded into the same texture.

#include <algorithm>
#include <cstring>
#include <span>
#include <stdexcept>
#include <vector>

#include "render/d3d11/d3d11_program_layout.h"
#include "render/d3d11/win32/d3d11_context.h"
#include "render/d3d11/win32/d3d11_entry.h"
#include "render/dungeon_path.h"

namespace tavrin {
namespace {

void check(HRESULT result, const char* message) {
    if (FAILED(result)) throw std::runtime_error(message);
}

void createTileMap(D3d11Context& ctx, std::uint32_t width, std::uint32_t height) {
    ctx.tileMapSrv.Reset();
    ctx.tileMapTexture.Reset();
    D3D11_TEXTURE2D_DESC texture{};
    texture.Width = width;
    texture.Height = 2 * height;
    texture.MipLevels = 1;
    texture.ArraySize = 1;
    texture.Format = DXGI_FORMAT_R8_UINT;
    texture.SampleDesc.Count = 1;
    texture.Usage = D3D11_USAGE_DEFAULT;
    texture.BindFlags = D3D11_BIND_SHADER_RESOURCE;
    check(ctx.device->CreateTexture2D(&texture, nullptr, &ctx.tileMapTexture), "Failed to create tile map texture");
    D3D11_SHADER_RESOURCE_VIEW_DESC view{};
    view.Format = DXGI_FORMAT_R8_UINT;
    view.ViewDimension = D3D11_SRV_DIMENSION_TEXTURE2D;
    view.Texture2D.MipLevels = 1;
    check(ctx.device->CreateShaderResourceView(ctx.tileMapTexture.Get(), &view, &ctx.tileMapSrv),
          "Failed to create tile map SRV");
}

void createGhostBuffer(D3d11Context& ctx, std::span<const std::uint32_t> block, std::size_t words) {
    ctx.ghostSrv.Reset();
    ctx.ghostBuffer.Reset();
    std::vector<std::uint32_t> initial(words, 0);
    std::memcpy(initial.data(), block.data(), std::min(words, block.size()) * 4);
    D3D11_BUFFER_DESC buffer{};
    buffer.ByteWidth = static_cast<UINT>(words * 4);
    buffer.Usage = D3D11_USAGE_DEFAULT;
    buffer.BindFlags = D3D11_BIND_SHADER_RESOURCE;
    const D3D11_SUBRESOURCE_DATA data{initial.data(), 0, 0};
    check(ctx.device->CreateBuffer(&buffer, &data, &ctx.ghostBuffer), "Failed to create edgeOffsets buffer");
    D3D11_SHADER_RESOURCE_VIEW_DESC view{};
    view.Format = DXGI_FORMAT_R32_UINT;
    view.ViewDimension = D3D11_SRV_DIMENSION_BUFFER;
    view.Buffer.FirstElement = 0;
    view.Buffer.NumElements = static_cast<UINT>(words);
    check(ctx.device->CreateShaderResourceView(ctx.ghostBuffer.Get(), &view, &ctx.ghostSrv),
          "Failed to create edgeOffsets SRV");
}

// Sends what changed since the last frame: the tile map and the ghost block.
void uploadRaycastInputs(D3d11Context& ctx, const RaycastView& view) {
    const D3d11RaycastUploadInputs inputs{view.maze.width, view.maze.height,   view.mapRevision,
                                          view.exploredRevision, view.ghostVisible, view.ghostBlock.size()};
    const D3d11RaycastUploadPlan plan = planD3d11RaycastUploads(ctx.raycastUploads, inputs);
    if (plan.createTileMap) createTileMap(ctx, inputs.mapWidth, inputs.mapHeight);
    if (plan.uploadTileMap) {
        fillD3d11TileBytes(ctx.tileBytes, view.maze.cells, view.exploredMap, inputs.mapWidth, inputs.mapHeight);
        ctx.context->UpdateSubresource(ctx.tileMapTexture.Get(), 0, nullptr, ctx.tileBytes.data(), inputs.mapWidth, 0);
    }
    if (plan.createGhostBuffer) {
        createGhostBuffer(ctx, view.ghostBlock, plan.ghostBufferWords);
    } else if (plan.uploadGhost && view.ghostBlock.size() == plan.ghostBufferWords) {
        ctx.context->UpdateSubresource(ctx.ghostBuffer.Get(), 0, nullptr, view.ghostBlock.data(), 0, 0);
    }
    noteD3d11RaycastUploads(ctx.raycastUploads, plan, inputs);
}

void present(D3d11Context& ctx, const PresentTarget& target, bool drawn) {
    ctx.backbufferIndex = ctx.swapChain->GetCurrentBackBufferIndex();
    ID3D11RenderTargetView* backbuffer = ctx.backbufferRtv[ctx.backbufferIndex % ctx.backbufferRtv.size()].Get();
    if (backbuffer == nullptr) return;
    if (drawn) {
        const auto width = static_cast<float>(target.clientWidth);
        const auto height = static_cast<float>(target.clientHeight);
        blitToBackbuffer(ctx, backbuffer, target.clientWidth, target.clientHeight,
                         D3d11BlitRect{0.0f, 0.0f, width, height, false}, width, height);
    } else {
        const float black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
        ctx.context->ClearRenderTargetView(backbuffer, black);
    }
    ctx.swapChain->Present(1, 0);
}

}  // namespace

bool drawD3d11RaycastOnProcessor(D3d11Context& ctx, const RaycastView& view) {
    if (!ctx.frameTexture || !view.maze.usable() || view.drawOnProcessor == nullptr) return false;
    const std::uint32_t width = ctx.frameWidth;
    const std::uint32_t height = ctx.frameHeight;
    if (width == 0 || height == 0) return false;
    const std::uint32_t pitch = width * 4;
    ctx.cpuPixels.resize(std::size_t{pitch} * height);
    view.drawOnProcessor(view, ctx.cpuPixels.data(), pitch, static_cast<std::int32_t>(width),
                         static_cast<std::int32_t>(height));
    uploadFramePixels(ctx, ctx.cpuPixels, pitch, width, height);
    return true;
}

void renderD3d11Raycast(const PresentTarget& target, const RaycastView& view) {
    D3d11Context& ctx = d3dCtx;
    if (!ctx.swapChain || !view.maze.usable()) return;
    if (!d3d11ClientDrawable(target.clientWidth, target.clientHeight)) return;
    if (ctx.latencyHandle != nullptr) WaitForSingleObjectEx(ctx.latencyHandle, 100, TRUE);
    // Without the raycast program, or on a software adapter, the view is
    // drawn on the processor.
    const DungeonPathChoice choice = chooseDungeonDrawPath(ctx.dungeonDevice, ctx.raycastCs != nullptr, view.forceGpu);
    ctx.dungeonPathLog.note(choice);
    if (choice.path == DungeonDrawPath::processor) {
        present(ctx, target, drawD3d11RaycastOnProcessor(ctx, view));
        return;
    }
    uploadRaycastInputs(ctx, view);

    // The program walks the maze it is given, at the client's size.
    RaycastConstants constants = view.constants;
    constants.screenWidth = static_cast<std::uint32_t>(target.clientWidth);
    constants.screenHeight = static_cast<std::uint32_t>(target.clientHeight);
    constants.mapWidth = view.maze.width;
    constants.mapHeight = view.maze.height;
    D3D11_MAPPED_SUBRESOURCE mapped{};
    if (FAILED(ctx.context->Map(ctx.raycastConstants.Get(), 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped))) {
        present(ctx, target, drawD3d11RaycastOnProcessor(ctx, view));
        return;
    }
    std::memcpy(mapped.pData, &constants, sizeof(constants));
    ctx.context->Unmap(ctx.raycastConstants.Get(), 0);

    ID3D11ShaderResourceView* inputs[2] = {ctx.tileMapSrv.Get(), ctx.ghostSrv.Get()};
    ID3D11UnorderedAccessView* output = ctx.frameUav.Get();
    ID3D11Buffer* constantBuffer = ctx.raycastConstants.Get();
    ctx.context->CSSetShader(ctx.raycastCs.Get(), nullptr, 0);
    ctx.context->CSSetShaderResources(d3d11RaycastTileMapSlot, 2, inputs);
    ctx.context->CSSetUnorderedAccessViews(d3d11RaycastOutputSlot, 1, &output, nullptr);
    ctx.context->CSSetConstantBuffers(d3d11ConstantSlot, 1, &constantBuffer);
    ctx.context->Dispatch(d3d11GroupCount(constants.screenWidth), d3d11GroupCount(constants.screenHeight), 1);
    ID3D11UnorderedAccessView* none = nullptr;
    ctx.context->CSSetUnorderedAccessViews(d3d11RaycastOutputSlot, 1, &none, nullptr);
    present(ctx, target, true);
}

}  // namespace tavrin
