// The data root replaced on one thread while another resolves names through
// it (the tools window's folder scan against the intro predecode task). Runs
// under ThreadSanitizer too.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "core/asset_root.h"

namespace tavrin {
namespace {

namespace fs = std::filesystem;

struct TwoRoots {
    fs::path base;
    fs::path first;
    fs::path second;

    TwoRoots() {
        base = fs::temp_directory_path() / ("tavrin-root-threads-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                                            "-" + std::to_string(reinterpret_cast<std::uintptr_t>(this)));
        first = base / "first-folder-with-a-long-name-so-the-path-lives-on-the-heap";
        second = base / "second";
        fs::create_directories(first);
        fs::create_directories(second);
        std::ofstream(first / "Intro.VDX") << "a";
        std::ofstream(second / "intro.vdx") << "b";
    }
    ~TwoRoots() {
        std::error_code ec;
        fs::remove_all(base, ec);
    }
};

TEST(AssetRootThreads, ResolvingWhileTheRootIsReplacedAlwaysAnswersFromOneWholeRoot) {
    TwoRoots roots;
    const fs::path savedRoot = getAssetRoot();
    setAssetRoot(roots.first);
    const fs::path first = getAssetRoot();
    const fs::path firstFile = first / "Intro.VDX";
    setAssetRoot(roots.second);
    const fs::path second = getAssetRoot();
    const fs::path secondFile = second / "intro.vdx";

    std::atomic<bool> stop{false};
    std::thread replacer([&] {
        for (int i = 0; i < 400; ++i) setAssetRoot(i % 2 == 0 ? roots.first : roots.second);
        stop = true;
    });
    int lookups = 0;
    int wrong = 0;
    while (!stop || lookups < 50) {
        const fs::path root = getAssetRoot();
        if (root != first && root != second) ++wrong;
        const Result<fs::path> found = resolveAssetPath("INTRO.VDX");
        if (!found || (found.value() != firstFile && found.value() != secondFile)) ++wrong;
        ++lookups;
    }
    replacer.join();
    assetRootDir = savedRoot;
    EXPECT_EQ(wrong, 0) << "of " << lookups << " lookups";
}

}  // namespace
}  // namespace tavrin
