// Presenting a 2-D frame through Direct3D 11: the changed rows of the RGB24
// picture go to the GPU, the conversion program turns them into the frame
// texture, and the blit draws that into the back buffer with black bars.

#include <cstring>

#include "render/changed_rows.h"
#include "render/d3d11/d3d11_program_layout.h"
#include "render/d3d11/win32/d3d11_context.h"
#include "render/d3d11/win32/d3d11_entry.h"

namespace tavrin {
namespace {

// Keeps the CPU at most one frame ahead of the display.
void waitForFrameLatency(const D3d11Context& ctx) {
    if (ctx.latencyHandle != nullptr) WaitForSingleObjectEx(ctx.latencyHandle, 100, TRUE);
}

// Sends the retained picture to the input buffer and converts it into the
// frame texture. False when the input buffer cannot be written: the frame is
// then not presented.
bool uploadAndConvert(D3d11Context& ctx) {
    const std::size_t rowBytes = std::size_t{ctx.frameWidth} * 3;
    const std::size_t pictureBytes = rowBytes * ctx.frameHeight;
    if (rowBytes != 0 && ctx.previousFrame.size() >= pictureBytes && ctx.inputRgbBuffer &&
        ctx.inputRgbBytes >= pictureBytes) {
        D3D11_MAPPED_SUBRESOURCE mapped{};
        if (FAILED(ctx.context->Map(ctx.inputRgbBuffer.Get(), 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped))) return false;
        // A discarding map keeps nothing of earlier frames: every row goes.
        std::memcpy(mapped.pData, ctx.previousFrame.data(), pictureBytes);
        ctx.context->Unmap(ctx.inputRgbBuffer.Get(), 0);
    }
    if (ctx.convertWidth != ctx.frameWidth || ctx.convertHeight != ctx.frameHeight) {
        D3D11_MAPPED_SUBRESOURCE mapped{};
        if (SUCCEEDED(ctx.context->Map(ctx.convertConstants.Get(), 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped))) {
            const D3d11ConvertConstants constants{ctx.frameWidth, ctx.frameHeight, 0, 0};
            std::memcpy(mapped.pData, &constants, sizeof(constants));
            ctx.context->Unmap(ctx.convertConstants.Get(), 0);
            ctx.convertWidth = ctx.frameWidth;
            ctx.convertHeight = ctx.frameHeight;
        }
    }
    ID3D11Buffer* constants = ctx.convertConstants.Get();
    ID3D11ShaderResourceView* input = ctx.inputRgbSrv.Get();
    ID3D11UnorderedAccessView* output = ctx.frameUav.Get();
    ctx.context->CSSetShader(ctx.convertCs.Get(), nullptr, 0);
    ctx.context->CSSetConstantBuffers(d3d11ConstantSlot, 1, &constants);
    ctx.context->CSSetShaderResources(d3d11ConvertInputSlot, 1, &input);
    ctx.context->CSSetUnorderedAccessViews(d3d11ConvertOutputSlot, 1, &output, nullptr);
    ctx.context->Dispatch(d3d11GroupCount(ctx.frameWidth), d3d11GroupCount(ctx.frameHeight), 1);
    ID3D11UnorderedAccessView* none = nullptr;
    ctx.context->CSSetUnorderedAccessViews(d3d11ConvertOutputSlot, 1, &none, nullptr);
    return true;
}

}  // namespace

void uploadFramePixels(D3d11Context& ctx, std::vector<std::uint8_t>& pixels, std::uint32_t pitch,
                       std::uint32_t width, std::uint32_t height) {
    if (!ctx.frameTexture || width == 0 || height == 0 || pixels.size() < std::size_t{pitch} * height) return;
    if (ctx.frameFormat == DXGI_FORMAT_R8G8B8A8_UNORM) swapRedAndBlue(pixels);
    const D3D11_BOX box{0, 0, 0, width, height, 1};
    ctx.context->UpdateSubresource(ctx.frameTexture.Get(), 0, &box, pixels.data(), pitch, 0);
}

void blitToBackbuffer(D3d11Context& ctx, ID3D11RenderTargetView* target, std::int32_t clientWidth,
                      std::int32_t clientHeight, const D3d11BlitRect& rect, float sourceWidth, float sourceHeight) {
    ctx.context->OMSetRenderTargets(1, &target, nullptr);
    if (rect.clearFirst) {
        const float black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
        ctx.context->ClearRenderTargetView(target, black);
    }
    D3D11_VIEWPORT viewport{};
    viewport.Width = static_cast<float>(clientWidth);
    viewport.Height = static_cast<float>(clientHeight);
    viewport.MaxDepth = 1.0f;
    ctx.context->RSSetViewports(1, &viewport);

    const D3d11BlitConstants constants =
        d3d11BlitConstants(rect, sourceWidth, sourceHeight, clientWidth, clientHeight);
    if (ctx.blitCache.needsWrite(constants)) {
        D3D11_MAPPED_SUBRESOURCE mapped{};
        // When the map fails the old constants are drawn with.
        if (SUCCEEDED(ctx.context->Map(ctx.blitConstants.Get(), 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped))) {
            std::memcpy(mapped.pData, &constants, sizeof(constants));
            ctx.context->Unmap(ctx.blitConstants.Get(), 0);
            ctx.blitCache.written = constants;
        }
    }

    ID3D11Buffer* constantBuffer = ctx.blitConstants.Get();
    ID3D11SamplerState* sampler = ctx.pointSampler.Get();
    ID3D11ShaderResourceView* source = ctx.frameSrv.Get();
    ctx.context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
    ctx.context->IASetInputLayout(nullptr);
    ctx.context->VSSetShader(ctx.blitVs.Get(), nullptr, 0);
    ctx.context->PSSetShader(ctx.blitPs.Get(), nullptr, 0);
    ctx.context->PSSetSamplers(d3d11BlitSamplerSlot, 1, &sampler);
    ctx.context->VSSetConstantBuffers(d3d11ConstantSlot, 1, &constantBuffer);
    ctx.context->PSSetConstantBuffers(d3d11ConstantSlot, 1, &constantBuffer);
    ctx.context->PSSetShaderResources(d3d11BlitSourceSlot, 1, &source);
    ctx.context->Draw(6, 0);

    ID3D11ShaderResourceView* noSource = nullptr;
    ctx.context->PSSetShaderResources(d3d11BlitSourceSlot, 1, &noSource);
    ctx.context->OMSetRenderTargets(0, nullptr, nullptr);
}

void renderD3d11Frame(const PresentTarget& target, PresentedFrame frame) {
    D3d11Context& ctx = d3dCtx;
    if (frame.empty() || !ctx.swapChain) return;
    // Nothing to draw into: a minimised or zero-sized client area.
    if (!d3d11ClientDrawable(target.clientWidth, target.clientHeight)) return;
    waitForFrameLatency(ctx);

    const std::vector<std::uint64_t> changed =
        collectChangedRows(frame, ctx.previousFrame, static_cast<std::int32_t>(ctx.frameWidth),
                           static_cast<std::int32_t>(ctx.frameHeight), ctx.forceUpload);
    ctx.forceUpload = false;
    if (!changed.empty() && !uploadAndConvert(ctx)) return;

    const D3d11BlitRect rect = d3d11BlitRect(target.clientWidth, target.clientHeight, target.raycastActive);
    ctx.backbufferIndex = ctx.swapChain->GetCurrentBackBufferIndex();
    ID3D11RenderTargetView* backbuffer = ctx.backbufferRtv[ctx.backbufferIndex % ctx.backbufferRtv.size()].Get();
    if (backbuffer == nullptr) return;
    blitToBackbuffer(ctx, backbuffer, target.clientWidth, target.clientHeight, rect,
                     static_cast<float>(ctx.frameWidth), static_cast<float>(ctx.frameHeight));
    ctx.swapChain->Present(1, 0);
}

}  // namespace tavrin
