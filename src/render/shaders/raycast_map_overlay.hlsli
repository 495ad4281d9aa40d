// The top-down map over the view while the overlay is shown.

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

