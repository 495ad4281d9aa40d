// Seed files for fuzz_https_flow: a body, redirects across the approved
// hosts, a loop, a redirect elsewhere, an oversize body, a cancel and an
// error status.
#include <cstdint>
#include <string>
#include <vector>

namespace tavrin::fuzzseeds {
namespace {

using Bytes = std::vector<std::uint8_t>;

void u16(Bytes& out, unsigned value) {
    out.push_back(static_cast<std::uint8_t>(value & 0xFF));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}

void response(Bytes& out, unsigned status, const std::string& location, const std::vector<std::string>& chunks) {
    u16(out, status);
    out.push_back(static_cast<std::uint8_t>(location.size()));
    out.insert(out.end(), location.begin(), location.end());
    out.push_back(static_cast<std::uint8_t>(chunks.size()));
    for (const std::string& chunk : chunks) {
        out.push_back(static_cast<std::uint8_t>(chunk.size()));
        out.insert(out.end(), chunk.begin(), chunk.end());
    }
}

Bytes start(unsigned limit, unsigned cancelAfter) {
    Bytes out;
    u16(out, limit);
    out.push_back(static_cast<std::uint8_t>(cancelAfter));
    return out;
}

}  // namespace

std::vector<Bytes> httpsFlowSeeds() {
    std::vector<Bytes> seeds;
    Bytes plain = start(100, 255);
    response(plain, 200, "", {"[", "]"});
    seeds.push_back(plain);

    Bytes hops = start(100, 255);
    response(hops, 302, "https://github.com/dorquell/tavrin/releases/download/v2.0.0.0/tavrin.exe", {});
    response(hops, 301, "https://objects.githubusercontent.com/x?sig=1", {});
    response(hops, 200, "", {"MZ", "body"});
    seeds.push_back(hops);

    Bytes loop = start(100, 255);
    for (int i = 0; i < 9; ++i) response(loop, 307, "https://github.com/loop", {});
    seeds.push_back(loop);

    Bytes away = start(100, 255);
    response(away, 308, "http://github.com/x", {});
    seeds.push_back(away);

    Bytes oversize = start(5, 255);
    response(oversize, 200, "", {"abc", "def"});
    seeds.push_back(oversize);

    Bytes cancelled = start(100, 1);
    response(cancelled, 200, "", {"a", "b", "c"});
    seeds.push_back(cancelled);

    Bytes refused = start(100, 255);
    response(refused, 429, "", {"slow down"});
    seeds.push_back(refused);
    return seeds;
}

}  // namespace tavrin::fuzzseeds
