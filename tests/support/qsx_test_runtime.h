#pragma once
// A runtime over a hand-built script, with a fixed random seed.

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "script/qsx_runtime.h"
#include "support/qsx_script_builder.h"
#include "support/qsx_test_access.h"

namespace tavrin::test {

inline QsxRuntime makeTestRuntime(const std::vector<std::uint8_t>& bytes, const std::string& name = "SCRIPT.QSX",
                                  const std::filesystem::path& dataDirectory = {}, std::int32_t hotspotPolicy = 0,
                                  std::int32_t microscopePolicy = 0) {
    Result<QsxRuntime> runtime =
        makeQsxRuntimeFromBytes(bytes, std::filesystem::path("data") / name, dataDirectory, 0, microscopePolicy,
                                hotspotPolicy);
    EXPECT_TRUE(runtime.ok()) << (runtime.ok() ? std::string() : runtime.error());
    QsxRuntime result = runtime.ok() ? std::move(runtime).value() : QsxRuntime{};
    result.seedRandom(1);
    return result;
}

inline QsxRuntime makeTestRuntime(const QsxScriptBuilder& builder, const std::string& name = "SCRIPT.QSX") {
    return makeTestRuntime(builder.bytes(), name);
}

}  // namespace tavrin::test
