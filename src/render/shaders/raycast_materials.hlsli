// The light of the torch and the procedural materials: the stones and mortar
// of the walls and the quiet floor, from a hashed value noise.

float basementLight(float distance, float range) {
    float d = max(distance, 0.0);
    float t = d / (max(range, 0.1) * 0.9);
    return 0.65 / ((1.0 + 0.035 * d) * (1.0 + t * t * t));
}

float floorHash(float x, float y) {
    // Far floor points saturate instead of leaving the integer range.
    uint h = uint(int(clamp(x, -2147483648.0, 2147483520.0))) * 374761393u +
             uint(int(clamp(y, -2147483648.0, 2147483520.0))) * 668265263u + 1937u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return float(h ^ (h >> 16)) / 4294967295.0;
}

float floorNoise(float x, float y) {
    float ix = floor(x);
    float iy = floor(y);
    float u = x - ix;
    float v = y - iy;
    u = u * u * (3.0 - 2.0 * u);
    v = v * v * (3.0 - 2.0 * v);
    float a = floorHash(ix, iy);
    float b = floorHash(ix + 1.0, iy);
    float c = floorHash(ix, iy + 1.0);
    float d = floorHash(ix + 1.0, iy + 1.0);
    return lerp(lerp(a, b, u), lerp(c, d, u), v);
}

// Irregular stones with mortar; footprint is the size of a pixel on the wall,
// which fades the fine detail and the seams out with distance.
float foundationStone(float x, float y, float footprint) {
    float wx = 1.7 * x + 0.22 * floorNoise(3.0 * x, 3.0 * y);
    float wy = 1.7 * y + 0.22 * floorNoise(3.0 * x + 37.0, 3.0 * y + 19.0);
    float baseX = floor(wx);
    float baseY = floor(wy);
    float first = 100.0;
    float second = 100.0;
    float stone = 0.5;
    for (int j = -1; j <= 1; ++j) {
        for (int i = -1; i <= 1; ++i) {
            float cx = baseX + float(i);
            float cy = baseY + float(j);
            float seed = floorHash(cx, cy);
            float2 centre = float2(cx + 0.15 + 0.7 * seed, cy + 0.15 + 0.7 * floorHash(cx + 71.0, cy - 43.0));
            float2 offset = float2(wx, wy) - centre;
            float d = dot(offset, offset);
            if (d < first) {
                second = first;
                first = d;
                stone = seed;
            } else {
                second = min(second, d);
            }
        }
    }
    float ridge = sqrt(second) - sqrt(first);
    float aa = max(0.008, 1.7 * footprint);
    float mortar = 1.0 - smoothstep(0.025, 0.025 + aa, ridge);
    float detail = 1.0 - smoothstep(0.015, 0.09, footprint);
    float chips = smoothstep(0.68, 0.86, floorNoise(43.0 * x, 43.0 * y)) * detail;
    float grain = (floorNoise(95.0 * x, 95.0 * y) - 0.5) * detail;
    float grey = 106.0 + (stone - 0.5) * 12.0 + (floorNoise(4.0 * x, 4.0 * y) - 0.5) * 18.0 + grain * 9.0 - chips * 23.0;
    mortar *= 1.0 - smoothstep(0.08, 0.3, footprint);
    return (106.0 + 0.9 * (lerp(grey, 65.0, mortar) - 106.0)) / 255.0;
}

float quietFloor(float x, float y, float footprint) {
    float detail = 1.0 - smoothstep(0.015, 0.09, footprint);
    float grain = floorNoise(9.0 * x, 9.0 * y) - 0.5;
    float flecks = smoothstep(0.72, 0.9, floorNoise(43.0 * x, 43.0 * y)) * detail;
    return (106.0 + 4.0 * grain - 5.0 * flecks) / 255.0;
}
