// Turns the RGB24 picture (3 bytes a pixel, red first, rows top-down without
// padding) into the frame texture, one thread a pixel. The texture's own
// format decides the order its channels are stored in. Both back ends run
// this program: Direct3D 11 compiles it when it starts, the Vulkan back end
// carries it compiled to SPIR-V with VULKAN_BINDINGS defined, where the
// picture and the texture are bindings 0 and 1 of one descriptor set and the
// size comes as 8 bytes of push constants.

#ifdef VULKAN_BINDINGS

[[vk::binding(0, 0)]] ByteAddressBuffer inputRGB;
[[vk::binding(1, 0)]] RWTexture2D<unorm float4> outputBGRA;

[[vk::push_constant]]
cbuffer Constants
{
    uint width;
    uint height;
};

#else

ByteAddressBuffer inputRGB : register(t0);
RWTexture2D<unorm float4> outputBGRA : register(u0);

cbuffer Constants : register(b0)
{
    uint width;
    uint height;
    uint padding1;
    uint padding2;
};

#endif

[numthreads(8, 8, 1)]
void main(uint3 id : SV_DispatchThreadID)
{
    if (id.x >= width || id.y >= height)
        return;

    uint offset = (id.y * width + id.x) * 3;
    uint base = offset & ~3u;
    uint shift = (offset & 3u) * 8;
    uint low = inputRGB.Load(base);
    uint bytes = low >> shift;
    if ((offset & 3u) >= 2)
    {
        // The pixel runs into the next word.
        uint high = inputRGB.Load(base + 4);
        bytes |= high << (32 - shift);
    }

    float r = float(bytes & 0xFF);
    float g = float((bytes >> 8) & 0xFF);
    float b = float((bytes >> 16) & 0xFF);
    outputBGRA[id.xy] = float4(r, g, b, 255.0) / 255.0;
}
