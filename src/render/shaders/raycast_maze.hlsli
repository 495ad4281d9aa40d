// The maze as the program walks it: cell queries, the ray walk through the
// grid and the dark lines where walls turn. Positions and distances are in
// maze cells, angles in radians; angle 0 looks along +x. Reads the inputs of
// raycast_inputs.hlsli.

struct RayHit {
    float distance;    // along the ray to the last crossed boundary
    int side;          // 0: an x grid line was crossed last, 1: a y grid line
    bool hitWall;      // false when the ray left the maze or ran out of steps
    int2 cell;        // the last cell visited
    int cardinalSide;  // the face hit: 0 north, 1 east, 2 south, 3 west
    float wallX;       // 0..1 along the face
    float cosCorr;     // perpendicular-distance factor, set by the caller
};

bool insideMap(int x, int y) {
    return x >= 0 && y >= 0 && x < int(mapWidth) && y < int(mapHeight);
}

// Outside the maze 0xFF, which is wall.
uint getTile(int x, int y) {
    if (!insideMap(x, y)) return 255u;
    return mazeCell(x, y);
}

uint getExplored(int x, int y) {
    if (!insideMap(x, y)) return 0u;
    return exploredFlag(x, y);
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

// ---------------------------------------------------------------- the view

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
