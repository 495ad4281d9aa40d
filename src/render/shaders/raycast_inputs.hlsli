// What the dungeon program reads and writes, as each back end binds it: the
// per-frame constants, the maze with its explored flags, the ghost block and
// the picture. Direct3D 11 binds registers; the Vulkan build of the program
// (compiled with VULKAN_BINDINGS defined) binds one descriptor set and takes the
// constants as push constants. Everything else in the program reads its
// inputs through the functions at the end of this file.

// The 64-byte block of the frame, byte for byte as the engine fills it
// (RaycastConstants in render/raycast_view.h).
#ifdef VULKAN_BINDINGS
[[vk::push_constant]]
cbuffer RaycastConstants {
#else
cbuffer RaycastConstants : register(b0) {
#endif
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

#ifdef VULKAN_BINDINGS

// The maze bytes, cell (x, y) at byte y * mapWidth + x, then the explored
// flags in the same layout from byte mapHeight * mapWidth (non-zero = seen).
[[vk::binding(0, 0)]] ByteAddressBuffer tileBytes;

// The picture, an rgba8 storage image.
[[vk::binding(1, 0)]] RWTexture2D<unorm float4> outputTexture;

// The ghost sprite block.
[[vk::binding(2, 0)]] StructuredBuffer<uint> ghostWords;

uint tileByte(uint index) {
    return (tileBytes.Load(index & ~3u) >> ((index & 3u) * 8u)) & 255u;
}

uint mazeCell(int x, int y) {
    return tileByte(uint(y) * mapWidth + uint(x));
}

uint exploredFlag(int x, int y) {
    return tileByte((uint(y) + mapHeight) * mapWidth + uint(x));
}

uint ghostWordCount() {
    uint count;
    uint stride;
    ghostWords.GetDimensions(count, stride);
    return count;
}

uint ghostWord(uint index) {
    return ghostWords[index];
}

#else

// The maze: texel (x, y) holds cell (x, y); row mapHeight + y holds the
// explored flags of row y (non-zero = seen).
Texture2D<uint> tileMap : register(t0);

// The ghost sprite block.
Buffer<uint> edgeData : register(t1);

// The picture, the B8G8R8A8 frame texture.
RWTexture2D<unorm float4> outputTexture : register(u0);

uint mazeCell(int x, int y) {
    return tileMap.Load(int3(x, y, 0));
}

uint exploredFlag(int x, int y) {
    return tileMap.Load(int3(x, y + int(mapHeight), 0));
}

uint ghostWordCount() {
    uint count;
    edgeData.GetDimensions(count);
    return count;
}

uint ghostWord(uint index) {
    return edgeData[index];
}

#endif
