#version 450
// Converts the RGB24 game picture (three bytes per pixel, rows packed at
// width * 3 bytes, read as little-endian 32-bit words) into the rgba8 storage
// image the frame is copied or blitted from. One invocation per pixel.

layout(local_size_x = 8, local_size_y = 8, local_size_z = 1) in;

layout(set = 0, binding = 0, std430) readonly buffer RgbInput {
    uint words[];
} rgbInput;

layout(set = 0, binding = 1, rgba8) writeonly uniform image2D outputImage;

layout(push_constant) uniform Size {
    uint width;
    uint height;
} size;

uint rgbByte(uint index) {
    return (rgbInput.words[index >> 2] >> ((index & 3u) * 8u)) & 255u;
}

void main() {
    uvec2 pixel = gl_GlobalInvocationID.xy;
    if (pixel.x >= size.width || pixel.y >= size.height) return;
    uint offset = (pixel.y * size.width + pixel.x) * 3u;
    vec3 colour = vec3(float(rgbByte(offset)), float(rgbByte(offset + 1u)), float(rgbByte(offset + 2u))) / 255.0;
    imageStore(outputImage, ivec2(pixel), vec4(colour, 1.0));
}
