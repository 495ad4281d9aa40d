// The new game's speed, natively: see new_game_bench.h.
#include "new_game_bench.h"

int main(int argc, char** argv) { return newgamebench::run(argc, argv); }
