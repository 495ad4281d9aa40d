#pragma once
// The header GDI needs for a picture held in memory: an uncompressed
// bitmap stored top row first.

#include <windows.h>

namespace tavrin {

// width x height pixels of bitCount bits: 24 for B, G, R rows padded to four
// bytes, 32 for B, G, R and an unused byte.
inline BITMAPINFO topDownDibInfo(int width, int height, WORD bitCount) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;  // negative: the first row is the top one
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = bitCount;
    info.bmiHeader.biCompression = BI_RGB;
    return info;
}

}  // namespace tavrin
