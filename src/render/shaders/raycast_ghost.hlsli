// The ghost billboard's place in the picture: composited over the wall or
// plane seen through this pixel unless a nearer wall hides it. Its sprite
// stands with texel row 248 on the floor line at its depth; pixels outside the
// sprite keep their colour. The block: [0] active, [1] width, [2] height,
// [3] x, [4] y, [5] opacity, [6] world scale, [7] blend (float bits), then two
// frames of packed RGBA words (red in the low byte).

float4 unpackUnorm4x8(uint word) {
    return float4(float(word & 255u), float((word >> 8) & 255u), float((word >> 16) & 255u), float(word >> 24)) / 255.0;
}

float3 ghostPixel(float3 colour, uint2 pixel, RayHit hit, float tanHalf) {
    uint words = ghostWordCount();
    if (words < 8u || ghostWord(0u) == 0u) return colour;
    float2 relative = float2(asfloat(ghostWord(3u)), asfloat(ghostWord(4u))) - playerPos();
    float depth = dot(relative, forwardDir());
    if (depth <= 0.1) return colour;
    if (hit.hitWall && hit.distance * hit.cosCorr < depth) return colour;
    uint texelsW = ghostWord(1u);
    uint texelsH = ghostWord(2u);
    if (texelsW == 0u || texelsH == 0u) return colour;
    float side = dot(relative, rightDir());
    float fx = float(screenWidth) * 0.5 / tanHalf;
    float fy = float(screenHeight) * 0.5 / tanHalf;
    float h = fy * asfloat(ghostWord(6u)) / depth;
    float w = h * float(texelsW) / float(texelsH);
    float left = float(screenWidth) * 0.5 + side * fx / depth - w / 2.0;
    float top = float(screenHeight) * 0.5 + fy * visualScale / depth - h * 248.0 / 256.0;
    float2 uv = (float2(pixel) + 0.5 - float2(left, top)) / float2(w, h);
    if (uv.x < 0.0 || uv.y < 0.0 || uv.x >= 1.0 || uv.y >= 1.0) return colour;
    uint tx = min(uint(uv.x * float(texelsW)), texelsW - 1u);
    uint ty = min(uint(uv.y * float(texelsH)), texelsH - 1u);
    uint indexA = 8u + ty * texelsW + tx;
    uint indexB = indexA + texelsW * texelsH;
    // A block shorter than its header says draws nothing rather than reading
    // past the buffer.
    if (indexB >= words) return colour;
    float4 a = unpackUnorm4x8(ghostWord(indexA));
    float4 b = unpackUnorm4x8(ghostWord(indexB));
    float blend = asfloat(ghostWord(7u));
    float coverage = lerp(a.a, b.a, blend);
    float3 premultiplied = lerp(a.rgb * a.a, b.rgb * b.a, blend);
    float opacity = asfloat(ghostWord(5u)) / (1.0 + 0.002 * dot(relative, relative));
    return colour * (1.0 - coverage * opacity) + premultiplied * opacity;
}

