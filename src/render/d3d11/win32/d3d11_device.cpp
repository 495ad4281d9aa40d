// The Direct3D 11 back end's device, swap chain, programs and frame texture:
// initialise, resize and shut down.

#include <windows.h>
#include <d3d11.h>
#include <dxgi1_6.h>

#include <cstring>
#include <exception>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "render/changed_rows.h"
#include "render/d3d11/embedded_hlsl.h"
#include "render/d3d11/win32/d3d11_context.h"
#include "render/d3d11/win32/d3d11_entry.h"
#include "render/d3d11/win32/d3d11_shader_compiler.h"
#include "render/raycast_view.h"

namespace tavrin {

D3d11Context d3dCtx;

namespace {

void check(HRESULT result, const char* message) {
    if (FAILED(result)) throw std::runtime_error(message);
}

std::string utf8(const wchar_t* text) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (size <= 1) return {};
    std::string result(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, result.data(), size, nullptr, nullptr);
    result.pop_back();
    return result;
}

std::uint32_t clientSize(std::int32_t size) { return size > 0 ? static_cast<std::uint32_t>(size) : 0; }

// What DXGI says of an adapter.
D3d11AdapterRecord describeAdapter(IDXGIAdapter* adapter) {
    D3d11AdapterRecord record;
    ComPtr<IDXGIAdapter1> adapter1;
    DXGI_ADAPTER_DESC1 description{};
    if (adapter == nullptr || FAILED(adapter->QueryInterface(IID_PPV_ARGS(&adapter1))) ||
        FAILED(adapter1->GetDesc1(&description))) {
        record.described = false;
        return record;
    }
    record.description = utf8(description.Description);
    record.dedicatedVideoMemory = description.DedicatedVideoMemory;
    record.vendorId = description.VendorId;
    record.software = (description.Flags & DXGI_ADAPTER_FLAG_SOFTWARE) != 0;
    return record;
}

// The adapter to create the device on: the best-scoring hardware adapter, in
// high-performance order where DXGI offers it.
ComPtr<IDXGIAdapter1> chooseAdapter() {
    ComPtr<IDXGIFactory1> factory;
    if (FAILED(CreateDXGIFactory1(IID_PPV_ARGS(&factory)))) return nullptr;
    ComPtr<IDXGIFactory6> factory6;
    factory.As(&factory6);

    std::vector<ComPtr<IDXGIAdapter1>> adapters;
    std::vector<D3d11AdapterRecord> records;
    for (UINT index = 0;; ++index) {
        ComPtr<IDXGIAdapter1> adapter;
        const HRESULT result =
            factory6 ? factory6->EnumAdapterByGpuPreference(index, DXGI_GPU_PREFERENCE_HIGH_PERFORMANCE,
                                                            IID_PPV_ARGS(&adapter))
                     : factory->EnumAdapters1(index, &adapter);
        if (result == DXGI_ERROR_NOT_FOUND) break;
        if (FAILED(result) || !adapter) continue;
        const D3d11AdapterRecord record = describeAdapter(adapter.Get());
        adapters.push_back(adapter);
        records.push_back(record);
    }
    const std::optional<std::size_t> chosen = chooseD3d11Adapter(records);
    if (!chosen) return nullptr;
    d3d11DebugLine("Selected high-performance D3D11 adapter: " + records[*chosen].description + "\n");
    return adapters[*chosen];
}

void createBackbufferTargets(D3d11Context& ctx) {
    for (UINT index = 0; index < ctx.backbufferRtv.size(); ++index) {
        ctx.backbufferRtv[index].Reset();
        ComPtr<ID3D11Texture2D> buffer;
        if (FAILED(ctx.swapChain->GetBuffer(index, IID_PPV_ARGS(&buffer)))) continue;
        check(ctx.device->CreateRenderTargetView(buffer.Get(), nullptr, &ctx.backbufferRtv[index]),
              "Failed to create backbuffer RTV");
    }
}

bool bgraTypedUnorderedAccess(ID3D11Device* device) {
    UINT support = 0;
    return SUCCEEDED(device->CheckFormatSupport(DXGI_FORMAT_B8G8R8A8_UNORM, &support)) &&
           (support & D3D11_FORMAT_SUPPORT_TYPED_UNORDERED_ACCESS_VIEW) != 0;
}

}  // namespace

void d3d11DebugLine(std::string_view text) { OutputDebugStringA(std::string(text).c_str()); }

void createD3d11Device(D3d11Context& ctx) {
    ComPtr<IDXGIAdapter1> adapter = chooseAdapter();
    const auto create = [&](IDXGIAdapter* on) {
        ctx.device.Reset();
        ctx.context.Reset();
        return D3D11CreateDevice(on, on != nullptr ? D3D_DRIVER_TYPE_UNKNOWN : D3D_DRIVER_TYPE_HARDWARE, nullptr,
                                 D3D11_CREATE_DEVICE_BGRA_SUPPORT, nullptr, 0, D3D11_SDK_VERSION, &ctx.device,
                                 nullptr, &ctx.context);
    };
    HRESULT result = create(adapter.Get());
    if (FAILED(result) && adapter) result = create(nullptr);
    if (FAILED(result)) {
        ctx.device.Reset();
        ctx.context.Reset();
        throw std::runtime_error("Failed D3D11 device");
    }
    ctx.frameFormat = chooseD3d11FrameFormat(bgraTypedUnorderedAccess(ctx.device.Get())) == D3d11FrameFormat::Bgra8
                          ? DXGI_FORMAT_B8G8R8A8_UNORM
                          : DXGI_FORMAT_R8G8B8A8_UNORM;
}

void createBlitPipeline(D3d11Context& ctx) {
    const ComPtr<ID3DBlob> vertexCode = compileEmbeddedShader(blitProgramText(), "VSMain", "vs_5_0");
    check(ctx.device->CreateVertexShader(vertexCode->GetBufferPointer(), vertexCode->GetBufferSize(), nullptr,
                                         &ctx.blitVs),
          "Failed to create blit vertex shader");
    const ComPtr<ID3DBlob> pixelCode = compileEmbeddedShader(blitProgramText(), "PSMain", "ps_5_0");
    check(ctx.device->CreatePixelShader(pixelCode->GetBufferPointer(), pixelCode->GetBufferSize(), nullptr,
                                        &ctx.blitPs),
          "Failed to create blit pixel shader");

    D3D11_SAMPLER_DESC sampler{};
    sampler.Filter = D3D11_FILTER_MIN_MAG_MIP_POINT;
    sampler.AddressU = sampler.AddressV = sampler.AddressW = D3D11_TEXTURE_ADDRESS_CLAMP;
    sampler.ComparisonFunc = D3D11_COMPARISON_NEVER;
    sampler.MinLOD = 0.0f;
    sampler.MaxLOD = std::numeric_limits<float>::max();
    check(ctx.device->CreateSamplerState(&sampler, &ctx.pointSampler), "Failed to create point sampler");

    D3D11_BUFFER_DESC constants{};
    constants.ByteWidth = sizeof(D3d11BlitConstants);
    constants.Usage = D3D11_USAGE_DYNAMIC;
    constants.BindFlags = D3D11_BIND_CONSTANT_BUFFER;
    constants.CPUAccessFlags = D3D11_CPU_ACCESS_WRITE;
    check(ctx.device->CreateBuffer(&constants, nullptr, &ctx.blitConstants), "Failed to create blit constant buffer");
}

void createConversionPipeline(D3d11Context& ctx) {
    const ComPtr<ID3DBlob> code = compileEmbeddedShader(rgbToBgraProgramText(), "main", "cs_5_0");
    check(ctx.device->CreateComputeShader(code->GetBufferPointer(), code->GetBufferSize(), nullptr, &ctx.convertCs),
          "Failed to create compute shader");
    D3D11_BUFFER_DESC constants{};
    constants.ByteWidth = sizeof(D3d11ConvertConstants);
    constants.Usage = D3D11_USAGE_DYNAMIC;
    constants.BindFlags = D3D11_BIND_CONSTANT_BUFFER;
    constants.CPUAccessFlags = D3D11_CPU_ACCESS_WRITE;
    check(ctx.device->CreateBuffer(&constants, nullptr, &ctx.convertConstants), "Failed to create constant buffer");
}

void createRaycastPipeline(D3d11Context& ctx) {
    try {
        const ComPtr<ID3DBlob> code = compileEmbeddedShader(raycastProgramText(), "main", "cs_5_0");
        check(ctx.device->CreateComputeShader(code->GetBufferPointer(), code->GetBufferSize(), nullptr,
                                              &ctx.raycastCs),
              "Failed to create raycast compute shader");
        D3D11_BUFFER_DESC constants{};
        constants.ByteWidth = sizeof(RaycastConstants);
        constants.Usage = D3D11_USAGE_DYNAMIC;
        constants.BindFlags = D3D11_BIND_CONSTANT_BUFFER;
        constants.CPUAccessFlags = D3D11_CPU_ACCESS_WRITE;
        check(ctx.device->CreateBuffer(&constants, nullptr, &ctx.raycastConstants),
              "Failed to create raycast constant buffer");
        d3d11DebugLine("Raycast GPU pipeline initialized successfully\n");
    } catch (const std::exception& error) {
        ctx.raycastCs.Reset();
        ctx.raycastConstants.Reset();
        d3d11DebugLine(std::string("Warning: Failed to initialize raycast GPU pipeline: ") + error.what() + "\n");
    }
}

void createFrameTextures(D3d11Context& ctx, std::uint32_t width, std::uint32_t height) {
    ctx.frameUav.Reset();
    ctx.frameSrv.Reset();
    ctx.frameTexture.Reset();

    D3D11_TEXTURE2D_DESC texture{};
    texture.Width = width;
    texture.Height = height;
    texture.MipLevels = 1;
    texture.ArraySize = 1;
    texture.Format = ctx.frameFormat;
    texture.SampleDesc.Count = 1;
    texture.Usage = D3D11_USAGE_DEFAULT;
    texture.BindFlags = D3D11_BIND_SHADER_RESOURCE | D3D11_BIND_UNORDERED_ACCESS;
    check(ctx.device->CreateTexture2D(&texture, nullptr, &ctx.frameTexture), "Failed D3D texture");

    D3D11_UNORDERED_ACCESS_VIEW_DESC uav{};
    uav.Format = ctx.frameFormat;
    uav.ViewDimension = D3D11_UAV_DIMENSION_TEXTURE2D;
    check(ctx.device->CreateUnorderedAccessView(ctx.frameTexture.Get(), &uav, &ctx.frameUav),
          "Failed to create frame texture UAV");
    D3D11_SHADER_RESOURCE_VIEW_DESC srv{};
    srv.Format = ctx.frameFormat;
    srv.ViewDimension = D3D11_SRV_DIMENSION_TEXTURE2D;
    srv.Texture2D.MipLevels = 1;
    check(ctx.device->CreateShaderResourceView(ctx.frameTexture.Get(), &srv, &ctx.frameSrv),
          "Failed to create frame texture SRV");

    ctx.cpuPixels.resize(std::size_t{width} * height * 4);
    resetPreviousFrame(ctx.previousFrame, ctx.forceUpload, static_cast<std::int32_t>(width),
                       static_cast<std::int32_t>(height));
    if (ctx.convertCs) createInputRgbBuffer(ctx, width, height);
    ctx.blitCache.written.reset();
    ctx.frameWidth = width;
    ctx.frameHeight = height;
}

void createInputRgbBuffer(D3d11Context& ctx, std::uint32_t width, std::uint32_t height) {
    const std::uint32_t size = d3d11InputRgbBytes(width, height);
    if (size == ctx.inputRgbBytes) return;
    ctx.inputRgbSrv.Reset();
    ctx.inputRgbBuffer.Reset();
    ctx.inputRgbBytes = 0;
    if (size == 0) return;

    D3D11_BUFFER_DESC buffer{};
    buffer.ByteWidth = size;
    buffer.Usage = D3D11_USAGE_DYNAMIC;
    buffer.BindFlags = D3D11_BIND_SHADER_RESOURCE;
    buffer.CPUAccessFlags = D3D11_CPU_ACCESS_WRITE;
    buffer.MiscFlags = D3D11_RESOURCE_MISC_BUFFER_ALLOW_RAW_VIEWS;
    check(ctx.device->CreateBuffer(&buffer, nullptr, &ctx.inputRgbBuffer), "Failed to create input RGB buffer");
    D3D11_SHADER_RESOURCE_VIEW_DESC view{};
    view.Format = DXGI_FORMAT_R32_TYPELESS;
    view.ViewDimension = D3D11_SRV_DIMENSION_BUFFEREX;
    view.BufferEx.FirstElement = 0;
    view.BufferEx.NumElements = size / 4;
    view.BufferEx.Flags = D3D11_BUFFEREX_SRV_FLAG_RAW;
    check(ctx.device->CreateShaderResourceView(ctx.inputRgbBuffer.Get(), &view, &ctx.inputRgbSrv),
          "Failed to create input RGB SRV");
    ctx.inputRgbBytes = size;
}

void initD3d11Renderer(const PresentTarget& target) {
    D3d11Context& ctx = d3dCtx;
    createD3d11Device(ctx);

    ComPtr<IDXGIDevice> dxgiDevice;
    ComPtr<IDXGIAdapter> adapter;
    ComPtr<IDXGIFactory3> factory;
    if (FAILED(ctx.device.As(&dxgiDevice)) || FAILED(dxgiDevice->GetAdapter(&adapter)) ||
        FAILED(adapter->GetParent(IID_PPV_ARGS(&factory)))) {
        throw std::runtime_error("Failed DXGI factory");
    }
    // The device may sit on the default adapter, which is WARP on a machine
    // without a graphics driver.
    ctx.dungeonDevice = d3d11DungeonDevice(describeAdapter(adapter.Get()));

    const auto window = static_cast<HWND>(target.window);
    DXGI_SWAP_CHAIN_DESC1 chain{};
    chain.Width = clientSize(target.clientWidth);
    chain.Height = clientSize(target.clientHeight);
    chain.Format = DXGI_FORMAT_B8G8R8A8_UNORM;
    chain.SampleDesc.Count = 1;
    chain.BufferUsage = DXGI_USAGE_RENDER_TARGET_OUTPUT;
    chain.BufferCount = 2;
    chain.Scaling = DXGI_SCALING_NONE;
    chain.SwapEffect = DXGI_SWAP_EFFECT_FLIP_DISCARD;
    chain.AlphaMode = DXGI_ALPHA_MODE_IGNORE;
    chain.Flags = DXGI_SWAP_CHAIN_FLAG_FRAME_LATENCY_WAITABLE_OBJECT;
    ComPtr<IDXGISwapChain1> swapChain1;
    check(factory->CreateSwapChainForHwnd(ctx.device.Get(), window, &chain, nullptr, nullptr, &swapChain1),
          "Failed swapchain");
    // The engine switches full screen itself (Alt+Enter); DXGI would make it
    // exclusive and watch the window's messages for it.
    factory->MakeWindowAssociation(window, DXGI_MWA_NO_ALT_ENTER | DXGI_MWA_NO_WINDOW_CHANGES);
    if (FAILED(swapChain1.As(&ctx.swapChain))) throw std::runtime_error("Failed to get SwapChain3");
    ctx.swapChain->SetMaximumFrameLatency(1);
    ctx.latencyHandle = ctx.swapChain->GetFrameLatencyWaitableObject();

    createBlitPipeline(ctx);
    createBackbufferTargets(ctx);
    if (target.raycastActive) {
        createFrameTextures(ctx, clientSize(target.clientWidth), clientSize(target.clientHeight));
    } else {
        createFrameTextures(ctx, presentedFrameWidth, presentedFrameHeight);
    }
    createConversionPipeline(ctx);
    createRaycastPipeline(ctx);
    if (ctx.frameWidth != 0 && ctx.frameHeight != 0) createInputRgbBuffer(ctx, ctx.frameWidth, ctx.frameHeight);
    presentScale = presentScaleFor(target.clientWidth, target.raycastActive);
}

void shutdownD3d11Renderer() {
    D3d11Context& ctx = d3dCtx;
    if (ctx.latencyHandle != nullptr) {
        CloseHandle(ctx.latencyHandle);
        ctx.latencyHandle = nullptr;
    }
    // Direct3D 11 destroys objects late: unbind everything and flush, so the
    // swap chain has left the window before the other back end (or a new
    // swap chain) takes it.
    if (ctx.context) {
        ctx.context->ClearState();
        ctx.context->Flush();
    }
    ctx = D3d11Context{};
}

void resizeD3d11Renderer(const PresentTarget& target, std::uint32_t width, std::uint32_t height) {
    D3d11Context& ctx = d3dCtx;
    if (!ctx.swapChain) return;
    // A zero-sized client (minimised, or a window being built or torn down)
    // has no buffers to make: the next real size rebuilds them.
    if (width == 0 || height == 0) return;
    for (auto& view : ctx.backbufferRtv) view.Reset();
    ctx.context->OMSetRenderTargets(0, nullptr, nullptr);
    ctx.context->Flush();
    if (FAILED(ctx.swapChain->ResizeBuffers(2, width, height, DXGI_FORMAT_UNKNOWN,
                                            DXGI_SWAP_CHAIN_FLAG_FRAME_LATENCY_WAITABLE_OBJECT))) {
        for (auto& view : ctx.backbufferRtv) view.Reset();
        ctx.swapChain->ResizeBuffers(2, width, height, DXGI_FORMAT_UNKNOWN,
                                     DXGI_SWAP_CHAIN_FLAG_FRAME_LATENCY_WAITABLE_OBJECT);
    }
    createBackbufferTargets(ctx);
    ctx.blitCache.written.reset();
    if (target.raycastActive) {
        createFrameTextures(ctx, width, height);
    } else {
        createFrameTextures(ctx, presentedFrameWidth, presentedFrameHeight);
    }
}

}  // namespace tavrin
