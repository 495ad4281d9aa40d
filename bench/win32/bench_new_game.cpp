// The new game's speed as a Windows program (run under Wine): see
// new_game_bench.h.
#include "../new_game_bench.h"

int main(int argc, char** argv) { return newgamebench::run(argc, argv); }
