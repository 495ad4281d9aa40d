#pragma once
// Paints stone texels row by row, the same bytes as stoneTexel gives, many
// times faster: what depends only on the row is worked out once, and the
// warp noise's lattice gradients and the stone cells' feature points are kept
// while the columns stay inside one lattice cell (hundreds of texels at the
// usual frequencies). On x86-64 four columns are painted at once with SSE2,
// in the very operations of the plain path, so the bytes do not change.

#include <cstdint>
#include <vector>

#include "tools/megatexture/stone_texture.h"

namespace tavrin {

#if defined(__SSE2__) || defined(_M_X64)
inline constexpr bool stonePainterHasVectorPath = true;
#else
inline constexpr bool stonePainterHasVectorPath = false;
#endif

// One painter per thread; the parameters must be sanitised.
class StonePainter {
public:
    explicit StonePainter(const TileGenParams& params, bool vector = stonePainterHasVectorPath);

    // Texels of row y for strip columns firstColumn .. firstColumn + count - 1,
    // written as R, G, B, A bytes to out; corners holds the count columns'
    // entries.
    void paintRow(std::int32_t y, std::int32_t firstColumn, std::int32_t count, const CornerAoEntry* corners,
                  std::uint8_t* out);
    std::uint32_t texel(std::int32_t x, std::int32_t y, const CornerAoEntry& corner);

private:
    // One octave of one of the two warp noises along the current row, with
    // the gradients of the lattice cell last met.
    struct Octave {
        std::uint32_t seed = 0;
        float frequency = 1.0f;
        float amplitude = 1.0f;
        std::int32_t y0 = 0;
        float fy = 0.0f;
        float sy = 0.0f;
        bool haveCell = false;
        std::int32_t x0 = 0;
        // cos00, sin00, cos10, sin10, cos01, sin01, cos11, sin11
        float gradients[8] = {};
    };
    void startRow(std::int32_t y);
    void enterLatticeCell(Octave& octave, std::int32_t x0);
    void enterStoneCell(std::int32_t cx, std::int32_t cy);
    float warpNoise(std::vector<Octave>& octaves, float x);
    float mortarCoverage(float u);
    void paintFour(std::int32_t x, const CornerAoEntry* corners, std::uint8_t* out);
    void writeTexel(float coverage, const CornerAoEntry& corner, std::uint8_t* out) const;

    TileGenParams params_;
    bool vector_ = false;
    std::uint32_t cellSeed_ = 0;
    std::vector<Octave> warpX_;
    std::vector<Octave> warpY_;
    float amplitudes_ = 0.0f;
    float v_ = 0.0f;
    float height_ = 0.0f;
    std::int32_t row_ = -1;
    bool haveCells_ = false;
    std::int32_t cellX_ = 0;
    std::int32_t cellY_ = 0;
    float featureX_[9] = {};
    float featureY_[9] = {};
};

}  // namespace tavrin
