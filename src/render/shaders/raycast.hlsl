// Draws the dungeon view: one thread per pixel casts rays through the maze,
// shades walls, floor and ceiling with procedural stone and a torch-like light
// falloff, draws dark lines where walls turn, darkens the screen edges,
// dithers and writes the frame-rate digits. Positions and distances are in
// maze cells, angles in radians. The Vulkan back end's program draws the same
// picture from the same constants.

// The maze: texel (x, y) holds cell (x, y); row mapHeight + y holds the
// explored flags of row y (non-zero = seen).
Texture2D<uint> tileMap : register(t0);

// The ghost sprite block: [0] active, [1] width, [2] height, [3] x, [4] y,
// [5] opacity, [6] world scale, [7] blend (float bits), then two frames of
// packed RGBA words.
Buffer<uint> edgeData : register(t1);

RWTexture2D<unorm float4> outputTexture : register(u0);

// The 64-byte block of the frame, byte for byte as the engine fills it.
cbuffer RaycastConstants : register(b0) {
    float playerX;
    float playerY;
    float playerAngle;
    float playerFOV;
    uint screenWidth;
    uint screenHeight;
    uint mapWidth;
    uint mapHeight;
    float visualScale;
    float torchRange;
    float falloffMul;
    float fovMul;
    uint supersample;
    float wallHeightUnits;
    uint measuredFPS;
    float mapOverlayZoom;
};

struct RayHit {
    float distance;    // along the ray to the last crossed boundary
    int side;          // 0: an x grid line was crossed last, 1: a y grid line
    bool hitWall;      // false when the ray left the maze or ran out of steps
    int2 cell;        // the last cell visited
    int cardinalSide;  // the face hit: 0 north, 1 east, 2 south, 3 west
    float wallX;       // 0..1 along the face
    float cosCorr;     // perpendicular-distance factor, set by the caller
};

// ---------------------------------------------------------------- the maze

bool insideMap(int x, int y) {
    return x >= 0 && y >= 0 && x < int(mapWidth) && y < int(mapHeight);
}

// Outside the maze 0xFF, which is wall.
uint getTile(int x, int y) {
    if (!insideMap(x, y)) return 255u;
    return tileMap.Load(int3(x, y, 0));
}

uint getExplored(int x, int y) {
    if (!insideMap(x, y)) return 0u;
    return tileMap.Load(int3(x, y + int(mapHeight), 0));
}

// Floor is 0, the start markers 0xF0..0xF3 are open, anything else is wall.
bool isSolidWallTile(uint value) {
    return value >= 1u && !(value >= 0xF0u && value <= 0xF3u);
}

bool isExploredOpen(int x, int y) {
    return getExplored(x, y) != 0u && !isSolidWallTile(getTile(x, y));
}

// Outside the maze counts as solid for the corner lines.
bool cornerSolid(int x, int y) {
    return !insideMap(x, y) || isSolidWallTile(getTile(x, y));
}

RayHit castRay(float2 pos, float2 dir) {
    RayHit hit;
    hit.distance = 0.0;
    hit.side = 0;
    hit.hitWall = false;
    hit.cardinalSide = 0;
    hit.wallX = 0.0;
    hit.cosCorr = 1.0;
    hit.cell = int2(0, 0);

    int2 cell = int2(floor(pos));
    // An exact zero component would divide by zero: a tiny one never steps.
    float2 guarded = float2(dir.x == 0.0 ? 1e-10 : dir.x, dir.y == 0.0 ? 1e-10 : dir.y);
    float2 delta = abs(1.0 / guarded);
    int2 stepDir;
    float2 sideDist;
    if (dir.x < 0.0) {
        stepDir.x = -1;
        sideDist.x = (pos.x - float(cell.x)) * delta.x;
    } else {
        stepDir.x = 1;
        sideDist.x = (float(cell.x) + 1.0 - pos.x) * delta.x;
    }
    if (dir.y < 0.0) {
        stepDir.y = -1;
        sideDist.y = (pos.y - float(cell.y)) * delta.y;
    } else {
        stepDir.y = 1;
        sideDist.y = (float(cell.y) + 1.0 - pos.y) * delta.y;
    }

    int maxSteps = clamp(int(mapWidth + mapHeight) + 64, 64, 4096);
    int side = 0;
    for (int i = 0; i < maxSteps; ++i) {
        if (sideDist.x < sideDist.y) {
            sideDist.x += delta.x;
            cell.x += stepDir.x;
            side = 0;
        } else {
            sideDist.y += delta.y;
            cell.y += stepDir.y;
            side = 1;
        }
        float travelled = side == 0 ? sideDist.x - delta.x : sideDist.y - delta.y;
        if (!insideMap(cell.x, cell.y)) {
            hit.distance = travelled;
            hit.side = side;
            hit.cell = cell;
            return hit;
        }
        if (isSolidWallTile(getTile(cell.x, cell.y))) {
            hit.distance = travelled;
            hit.side = side;
            hit.hitWall = true;
            hit.cell = cell;
            float along = side == 0 ? pos.y + travelled * dir.y : pos.x + travelled * dir.x;
            hit.wallX = along - floor(along);
            if (side == 0) {
                hit.cardinalSide = stepDir.x > 0 ? 3 : 1;
            } else {
                hit.cardinalSide = stepDir.y > 0 ? 0 : 2;
            }
            return hit;
        }
    }
    hit.distance = side == 0 ? sideDist.x - delta.x : sideDist.y - delta.y;
    hit.side = side;
    hit.cell = cell;
    return hit;
}

// ---------------------------------------------------------------- light and materials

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

// ---------------------------------------------------------------- view geometry

float tanHalfFov() {
    return tan(playerFOV * 0.5 * fovMul);
}

float2 playerPos() {
    return float2(playerX, playerY);
}

float2 forwardDir() {
    return float2(cos(playerAngle), sin(playerAngle));
}

float2 rightDir() {
    return float2(-sin(playerAngle), cos(playerAngle));
}

// A vertical line where walls turn (an outer or inner corner of the maze),
// none between coplanar cells: the grid vertex nearest along the face,
// projected to its screen column.
bool cornerPixel(uint pixelX, RayHit hit, float tanHalf) {
    int endpoint = hit.wallX < 0.5 ? 0 : 1;
    int vx;
    int vy;
    if ((hit.cardinalSide & 1) == 1) {
        vx = hit.cell.x + (hit.cardinalSide == 1 ? 1 : 0);
        vy = hit.cell.y + endpoint;
    } else {
        vx = hit.cell.x + endpoint;
        vy = hit.cell.y + (hit.cardinalSide == 2 ? 1 : 0);
    }
    bool a = cornerSolid(vx - 1, vy - 1);
    bool b = cornerSolid(vx, vy - 1);
    bool c = cornerSolid(vx - 1, vy);
    bool d = cornerSolid(vx, vy);
    int n = int(a) + int(b) + int(c) + int(d);
    bool corner = n == 1 || n == 3 || (n == 2 && a == d);
    if (!corner) return false;
    float2 relative = float2(float(vx), float(vy)) - playerPos();
    float depth = dot(relative, forwardDir());
    if (depth <= 0.001) return false;
    float side = dot(relative, rightDir());
    float projected = float(screenWidth) * 0.5 * (1.0 + side / (depth * tanHalf));
    return int(floor(projected)) == int(pixelX);
}

// The ghost billboard's place in the picture: composited over the wall or
// plane seen through this pixel unless a nearer wall hides it. Its sprite
// stands with texel row 248 on the floor line at its depth; pixels outside the
// sprite keep their colour.
float4 unpackUnorm4x8(uint word) {
    return float4(float(word & 255u), float((word >> 8) & 255u), float((word >> 16) & 255u), float(word >> 24)) / 255.0;
}

float3 ghostPixel(float3 colour, uint2 pixel, RayHit hit, float tanHalf) {
    uint words;
    edgeData.GetDimensions(words);
    if (words < 8u || edgeData[0] == 0u) return colour;
    float2 relative = float2(asfloat(edgeData[3]), asfloat(edgeData[4])) - playerPos();
    float depth = dot(relative, forwardDir());
    if (depth <= 0.1) return colour;
    if (hit.hitWall && hit.distance * hit.cosCorr < depth) return colour;
    uint texelsW = edgeData[1];
    uint texelsH = edgeData[2];
    if (texelsW == 0u || texelsH == 0u) return colour;
    float side = dot(relative, rightDir());
    float fx = float(screenWidth) * 0.5 / tanHalf;
    float fy = float(screenHeight) * 0.5 / tanHalf;
    float h = fy * asfloat(edgeData[6]) / depth;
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
    float4 a = unpackUnorm4x8(edgeData[indexA]);
    float4 b = unpackUnorm4x8(edgeData[indexB]);
    float blend = asfloat(edgeData[7]);
    float coverage = lerp(a.a, b.a, blend);
    float3 premultiplied = lerp(a.rgb * a.a, b.rgb * b.a, blend);
    float opacity = asfloat(edgeData[5]) / (1.0 + 0.002 * dot(relative, relative));
    return colour * (1.0 - coverage * opacity) + premultiplied * opacity;
}

// The floor and ceiling seen through a pixel do not depend on the sample.
struct Planes {
    float3 ceiling;
    float3 floorColour;
};

Planes shadePlanes(uint2 pixel, float halfH, float tanHalf) {
    float yf = float(pixel.y) + 0.5;
    float viewX = (2.0 * (float(pixel.x) + 0.5) / float(screenWidth) - 1.0) * tanHalf;
    float corr = 1.0 / sqrt(1.0 + viewX * viewX);
    float planeDistance = halfH * visualScale / (max(abs(yf - halfH), 0.5) * max(tanHalf, 0.001) * corr);
    float planeLight = basementLight(planeDistance, torchRange);
    Planes planes;
    planes.ceiling = float3(35.0, 28.0, 42.0) / 255.0 * planeLight;
    planes.floorColour = (float3)0.0;
    if (yf > halfH && planeLight > 0.0) {
        float angle = playerAngle + atan(viewX);
        float2 world = playerPos() + float2(cos(angle), sin(angle)) * planeDistance;
        float footprint = planeDistance / max(yf - halfH, 1.0);
        planes.floorColour = (float3)(quietFloor(world.x, world.y, footprint) * planeLight);
    }
    return planes;
}

float3 shadePixel(uint2 pixel, RayHit hit, float halfW, float halfH, float maxRadius, Planes planes, float tanHalf) {
    float yf = float(pixel.y) + 0.5;
    float dx = float(pixel.x) - halfW;
    float dy = yf - halfH;
    float screenFactor = max(0.0, 1.0 - (sqrt(dx * dx + dy * dy) / maxRadius) * falloffMul);

    float3 colour;
    if (!hit.hitWall) {
        colour = yf < halfH ? planes.ceiling : planes.floorColour;
    } else {
        float perp = max(hit.distance * hit.cosCorr / visualScale, 0.01);
        float ht = max(tanHalf, 0.001);
        float lineHeight = float(screenHeight) / (perp * ht);
        float drawStart = halfH - lineHeight / 2.0;
        float drawEnd = halfH + lineHeight / 2.0;
        if (yf < drawStart) {
            colour = planes.ceiling;
        } else if (yf > drawEnd) {
            colour = planes.floorColour;
        } else {
            float v = clamp((yf - drawStart) / max(1.0, drawEnd - drawStart), 0.0, 1.0);
            // Faces that meet at a corner continue the same pattern: u runs
            // along x + y of the face's line.
            float faceX;
            float faceY;
            if ((hit.cardinalSide & 1) == 1) {
                faceX = float(hit.cell.x) + (hit.cardinalSide == 1 ? 1.0 : 0.0);
                faceY = float(hit.cell.y) + hit.wallX;
            } else {
                faceX = float(hit.cell.x) + hit.wallX;
                faceY = float(hit.cell.y) + (hit.cardinalSide == 2 ? 1.0 : 0.0);
            }
            float u = faceX + faceY;
            float height = 2.0 * visualScale;
            float footprint = max(height / max(1.0, lineHeight), hit.distance * 2.0 * ht / float(screenWidth));
            float light = basementLight(hit.distance, torchRange);
            float grey;
            if (cornerPixel(pixel.x, hit, tanHalf)) {
                grey = (88.0 / 255.0) * light;
            } else {
                grey = foundationStone(u, v * height, footprint) * light;
            }
            float3 wall = (float3)grey;
            if (yf < drawStart + 1.0) {
                colour = lerp(planes.ceiling, wall, clamp(yf - drawStart, 0.0, 1.0));
            } else if (yf > drawEnd - 1.0) {
                colour = lerp(planes.floorColour, wall, clamp(drawEnd - yf, 0.0, 1.0));
            } else {
                colour = wall;
            }
        }
    }
    colour = ghostPixel(colour, pixel, hit, tanHalf);
    return colour * screenFactor;
}

// ---------------------------------------------------------------- overlays

float angleDiff(float a, float b) {
    float d = a - b;
    while (d > 3.14159265) d -= 6.28318531;
    while (d < -3.14159265) d += 6.28318531;
    return d;
}

// Distance to the segment a..b; to a when it has no length.
float pointSegmentDistance(float2 p, float2 a, float2 b) {
    float2 ab = b - a;
    float den = dot(ab, ab);
    if (den <= 1e-6) return length(p - a);
    float t = clamp(dot(p - a, ab) / den, 0.0, 1.0);
    return length(p - (a + t * ab));
}

// A wall cell's stroke from its centre towards a wall neighbour, shown only
// with explored floor beside it; a wall cell with no wall neighbour beside
// explored floor is a dot.
bool onWallStroke(int2 cell, float2 centre, float halfCell, float2 p) {
    int cx = cell.x;
    int cy = cell.y;
    bool north = cy > 0 && isSolidWallTile(getTile(cx, cy - 1));
    bool south = cy < int(mapHeight) - 1 && isSolidWallTile(getTile(cx, cy + 1));
    bool west = cx > 0 && isSolidWallTile(getTile(cx - 1, cy));
    bool east = cx < int(mapWidth) - 1 && isSolidWallTile(getTile(cx + 1, cy));
    bool seeNorth = isExploredOpen(cx - 1, cy) || isExploredOpen(cx - 1, cy - 1) || isExploredOpen(cx + 1, cy) ||
                    isExploredOpen(cx + 1, cy - 1);
    bool seeSouth = isExploredOpen(cx - 1, cy) || isExploredOpen(cx - 1, cy + 1) || isExploredOpen(cx + 1, cy) ||
                    isExploredOpen(cx + 1, cy + 1);
    bool seeWest = isExploredOpen(cx, cy - 1) || isExploredOpen(cx - 1, cy - 1) || isExploredOpen(cx, cy + 1) ||
                   isExploredOpen(cx - 1, cy + 1);
    bool seeEast = isExploredOpen(cx, cy - 1) || isExploredOpen(cx + 1, cy - 1) || isExploredOpen(cx, cy + 1) ||
                   isExploredOpen(cx + 1, cy + 1);
    if (north && seeNorth && pointSegmentDistance(p, centre, centre + float2(0.0, -halfCell)) <= 0.82) return true;
    if (south && seeSouth && pointSegmentDistance(p, centre, centre + float2(0.0, halfCell)) <= 0.82) return true;
    if (west && seeWest && pointSegmentDistance(p, centre, centre + float2(-halfCell, 0.0)) <= 0.82) return true;
    if (east && seeEast && pointSegmentDistance(p, centre, centre + float2(halfCell, 0.0)) <= 0.82) return true;
    if (!north && !south && !west && !east &&
        (isExploredOpen(cx, cy - 1) || isExploredOpen(cx, cy + 1) || isExploredOpen(cx - 1, cy) ||
         isExploredOpen(cx + 1, cy))) {
        return length(p - centre) <= 0.82;
    }
    return false;
}

// The top-down map over the view while the overlay is shown: the picture
// darkened, the player a red dot at the centre, the sight cone tinted up to
// the first wall, and the walls beside explored floor as pale strokes.
float3 applyMapOverlay(float3 colour, uint2 pixel) {
    colour *= 0.70;
    float maxDim = float(max(mapWidth, mapHeight));
    float cellSize = max(float(min(screenWidth, screenHeight)) * 0.70 / maxDim * mapOverlayZoom, 2.0);
    float2 centre = float2(float(screenWidth), float(screenHeight)) * 0.5;
    float2 origin = centre - playerPos() * cellSize;
    float2 here = float2(pixel);
    float2 wp = (here - origin) / cellSize;
    int2 cell = int2(floor(wp));

    float r = length(here - centre);
    float radius = 0.35 * cellSize;
    if (r < radius) return lerp(colour, float3(1.0, 0.25, 0.25), (1.0 - r / radius) * 0.9);

    float2 target = wp - playerPos();
    float dist = length(target);
    float range = max(8.0, min(maxDim, 24.0));
    if (dist > 0.001 && dist <= range && insideMap(cell.x, cell.y) && !isSolidWallTile(getTile(cell.x, cell.y)) &&
        abs(angleDiff(atan2(target.y, target.x), playerAngle)) <= atan(tanHalfFov())) {
        RayHit sight = castRay(playerPos(), target / dist);
        if (dist < sight.distance) {
            colour = lerp(colour, float3(1.0, 0.2, 0.2), 0.22 * (1.0 - smoothstep(0.65 * range, range, dist)));
        }
    }

    if (!insideMap(cell.x, cell.y)) return colour;
    bool solid = isSolidWallTile(getTile(cell.x, cell.y));
    if (getExplored(cell.x, cell.y) == 0u) {
        if (!solid) return colour;
        bool besideExplored = false;
        for (int dy = -1; dy <= 1; ++dy) {
            for (int dx = -1; dx <= 1; ++dx) {
                if ((dx != 0 || dy != 0) && isExploredOpen(cell.x + dx, cell.y + dy)) besideExplored = true;
            }
        }
        if (!besideExplored) return colour;
    }
    if (!solid) return colour;
    float2 cellCentre = origin + (float2(cell) + 0.5) * cellSize;
    if (onWallStroke(cell, cellCentre, cellSize * 0.5, here + 0.5)) colour = lerp(colour, float3(0.6, 0.75, 0.9), 0.85);
    return colour;
}

// 3 x 5 glyphs, bit (row * 3 + column), row 0 at the top, column 0 at the left:
// the digits 0..9, then F, P and S.
static const uint glyphs[13] = {0x7B6Fu, 0x749Au, 0x73E7u, 0x79E7u, 0x49EDu, 0x79CFu, 0x7BCFu, 0x4927u, 0x7BEFu,
                                0x79EFu, 0x12CFu, 0x12EBu, 0x79CFu};

// "FPS" and up to three digits in the top-right corner over a darkened backdrop.
float3 applyFpsOverlay(float3 colour, uint2 pixel) {
    uint fps = min(measuredFPS, 999u);
    int scale = screenWidth >= 1200u ? 3 : 2;
    int advance = 4 * scale;
    int textWidth = 7 * advance - scale;
    int width = int(screenWidth);
    int startX = width > textWidth + 10 ? width - textWidth - 10 : 4;
    int startY = 8;
    int x = int(pixel.x);
    int y = int(pixel.y);
    if (x + 4 >= startX && x < startX + textWidth + 4 && y + 3 >= startY && y < startY + 5 * scale + 3) {
        colour *= 0.25;
    }
    if (x < startX || y < startY || y > startY + 5 * scale - 1) return colour;
    int character = (x - startX) / advance;
    int within = (x - startX) % advance;
    if (character >= 7 || within >= 3 * scale) return colour;
    int glyph = -1;
    if (character == 0) glyph = 10;
    else if (character == 1) glyph = 11;
    else if (character == 2) glyph = 12;
    else if (character == 4 && fps >= 100u) glyph = int(fps / 100u);
    else if (character == 5 && fps >= 10u) glyph = int((fps / 10u) % 10u);
    else if (character == 6) glyph = int(fps % 10u);
    if (glyph < 0) return colour;
    int column = within / scale;
    int row = (y - startY) / scale;
    if (((glyphs[glyph] >> uint(row * 3 + column)) & 1u) != 0u) colour = (float3)1.0;
    return colour;
}

// ---------------------------------------------------------------- main

[numthreads(8, 8, 1)]
void main(uint3 id : SV_DispatchThreadID) {
    uint2 pixel = id.xy;
    if (pixel.x >= screenWidth || pixel.y >= screenHeight) return;
    float halfW = float(screenWidth) * 0.5;
    float halfH = float(screenHeight) * 0.5;
    float maxRadius = sqrt(halfW * halfW + halfH * halfH);
    float tanHalf = tanHalfFov();
    Planes planes = shadePlanes(pixel, halfH, tanHalf);

    // Only the horizontal position varies between samples; one sample passes
    // through the pixel centre.
    uint samples = clamp(supersample, 1u, 8u);
    float3 sum = (float3)0.0;
    for (uint s = 0u; s < samples; ++s) {
        float camX = 2.0 * (float(pixel.x) + (float(s) + 0.5) / float(samples)) / float(screenWidth) - 1.0;
        float viewX = camX * tanHalf;
        float rayAngle = playerAngle + atan(viewX);
        RayHit hit = castRay(playerPos(), float2(cos(rayAngle), sin(rayAngle)));
        hit.cosCorr = 1.0 / sqrt(1.0 + viewX * viewX);
        sum += shadePixel(pixel, hit, halfW, halfH, maxRadius, planes, tanHalf);
    }
    float3 colour = sum / float(samples);

    uint h = pixel.x * 1664525u + pixel.y * 1013904223u;
    h = h ^ (h >> 16);
    float d = (float(h & 1023u) / 1023.0 - 0.5) * (1.5 / 255.0);
    colour = clamp(colour + d, 0.0, 1.0);

    if (mapOverlayZoom > 0.0) colour = applyMapOverlay(colour, pixel);
    colour = applyFpsOverlay(colour, pixel);
    outputTexture[pixel] = float4(colour, 1.0);
}
