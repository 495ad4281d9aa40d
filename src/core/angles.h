#pragma once
// Angle conversion shared by the engine, the back ends and the dungeon view.

namespace tavrin {

// Single precision on purpose: the dungeon code and its shaders agree on
// this exact value of pi.
constexpr float degreesToRadians(float degrees) { return 3.1415927f * degrees / 180.0f; }

}  // namespace tavrin
