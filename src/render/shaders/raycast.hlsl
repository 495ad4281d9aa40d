// Draws the dungeon view: one thread per pixel casts rays through the maze,
// shades walls, floor and ceiling with procedural stone and a torch-like light
// falloff, draws dark lines where walls turn, composites the ghost, darkens
// the screen edges, dithers, and writes the map overlay and the frame-rate
// digits. Positions and distances are in maze cells, angles in radians. Both
// back ends run this program: Direct3D 11 compiles it when it starts, the
// Vulkan back end carries it compiled to SPIR-V with VULKAN_BINDINGS defined
// (raycast_inputs.hlsli holds the one difference, how the inputs are bound).
// The processor renderer draws the same picture.

#include "raycast_inputs.hlsli"
#include "raycast_maze.hlsli"
#include "raycast_materials.hlsli"
#include "raycast_ghost.hlsli"
#include "raycast_map_overlay.hlsli"
#include "raycast_fps_digits.hlsli"

// ---------------------------------------------------------------- the view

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
