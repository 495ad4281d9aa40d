// Writes the seed corpus of one fuzz target: make_fuzz_seeds TARGET OUT_DIR
// (TARGET as fuzz_<name> or <name>). Each subsystem adds its seeds in
// tests/fuzz/seeds_<name>.cpp as
//
//   namespace tavrin::fuzzseeds {
//   std::vector<std::vector<std::uint8_t>> <name in camel case>Seeds();
//   }
//
// (seeds_rl_index.cpp defines rlIndexSeeds); CMake lists every such file in
// the table included below. A target without seeds starts from an empty corpus.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

namespace tavrin::fuzzseeds {

using SeedWriter = std::vector<std::vector<std::uint8_t>> (*)();

struct SeedTarget {
    std::string_view name;
    SeedWriter seeds;
};

#include "fuzz_seed_table.inc"

}  // namespace tavrin::fuzzseeds

int main(int argc, char** argv) {
    using namespace tavrin::fuzzseeds;
    if (argc != 3) {
        std::fprintf(stderr, "Usage: make_fuzz_seeds TARGET OUT_DIR\n");
        return 2;
    }
    std::string target = argv[1];
    if (target.rfind("fuzz_", 0) != 0) target = "fuzz_" + target;
    const std::filesystem::path out = argv[2];
    std::error_code ec;
    std::filesystem::create_directories(out, ec);
    if (ec) {
        std::fprintf(stderr, "make_fuzz_seeds: cannot create %s: %s\n", out.string().c_str(), ec.message().c_str());
        return 1;
    }
    for (const SeedTarget& entry : seedTargets) {
        if (entry.seeds == nullptr || entry.name != target) continue;
        const auto seeds = entry.seeds();
        for (std::size_t i = 0; i < seeds.size(); ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "seed-%03zu", i);
            std::ofstream file(out / name, std::ios::binary | std::ios::trunc);
            file.write(reinterpret_cast<const char*>(seeds[i].data()), static_cast<std::streamsize>(seeds[i].size()));
            if (!file) {
                std::fprintf(stderr, "make_fuzz_seeds: cannot write %s\n", (out / name).string().c_str());
                return 1;
            }
        }
        std::printf("%s: %zu seeds in %s\n", target.c_str(), seeds.size(), out.string().c_str());
        return 0;
    }
    std::printf("%s: no seeds registered; starting from an empty corpus\n", target.c_str());
    return 0;
}
