// The frame-rate digits: "FPS" and up to three digits in the top-right corner.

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
