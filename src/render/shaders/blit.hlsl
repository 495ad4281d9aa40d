// Draws the frame texture into a rectangle of the back buffer: two triangles
// built from the vertex index alone (no vertex buffer), sampled at the nearest
// texel.

cbuffer BlitConstants : register(b0)
{
    float4 destRect;      // x, y, width, height as fractions 0..1 of the viewport
    float2 srcSize;       // the source texture's size (not read here)
    float2 viewportSize;  // the viewport's size (not read here)
};

Texture2D<float4> srcTexture : register(t0);
SamplerState pointSampler : register(s0);

struct BlitVertex
{
    float4 position : SV_Position;
    float2 texcoord : TEXCOORD0;
};

BlitVertex VSMain(uint vertexId : SV_VertexID)
{
    // Corners (0,0) (1,0) (0,1) and (1,0) (1,1) (0,1). They are picked by
    // comparisons: some run-time compilers cannot index a constant array by
    // the vertex index, or lack the conditional operator.
    float2 corner = float2(0.0, 0.0);
    if (vertexId == 1) corner.x = 1.0;
    if (vertexId == 3) corner.x = 1.0;
    if (vertexId == 4) corner.x = 1.0;
    if (vertexId == 2) corner.y = 1.0;
    if (vertexId == 4) corner.y = 1.0;
    if (vertexId == 5) corner.y = 1.0;

    float2 screen = destRect.xy + corner * destRect.zw;
    BlitVertex output;
    output.position = float4(2.0 * screen.x - 1.0, 1.0 - 2.0 * screen.y, 0.0, 1.0);
    output.texcoord = corner;
    return output;
}

float4 PSMain(BlitVertex input) : SV_Target
{
    return srcTexture.Sample(pointSampler, input.texcoord);
}
