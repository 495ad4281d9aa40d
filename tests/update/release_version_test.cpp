// Four-part release versions: the tag forms accepted and refused, and order.

#include "update/release_version.h"

#include <gtest/gtest.h>

#include "update/release_service.h"

namespace tavrin {
namespace {

ReleaseVersion v(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d) {
    return ReleaseVersion{{a, b, c, d}};
}

TEST(ReleaseVersion, TagsAndVersionTexts) {
    const struct {
        const char* text;
        std::optional<ReleaseVersion> version;
    } cases[] = {
        {"v1.2.3.4", v(1, 2, 3, 4)},
        {"v.1.2.3.4", v(1, 2, 3, 4)},
        {"1.2.3.4", v(1, 2, 3, 4)},
        {"01.2.3.4", v(1, 2, 3, 4)},
        {"0.0.0.0", v(0, 0, 0, 0)},
        {"1.0.20261120.6", v(1, 0, 20261120, 6)},
        {"4294967295.0.0.4294967295", v(4294967295u, 0, 0, 4294967295u)},
        {"V1.2.3.4", std::nullopt},
        {"1.2.3", std::nullopt},
        {"1.2.3.4.5", std::nullopt},
        {"1..3.4", std::nullopt},
        {"1.2.3.4 ", std::nullopt},
        {" 1.2.3.4", std::nullopt},
        {"1.2.3.4294967296", std::nullopt},
        {"1.2.3.99999999999999999999", std::nullopt},
        {"+1.2.3.4", std::nullopt},
        {"1.-2.3.4", std::nullopt},
        {"1.2.3.", std::nullopt},
        {".1.2.3", std::nullopt},
        {"1.2.3.4.", std::nullopt},
        {"vv1.2.3.4", std::nullopt},
        {"v..1.2.3.4", std::nullopt},
        {"", std::nullopt},
        {"v", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(parseReleaseVersion(c.text), c.version) << c.text;
}

TEST(ReleaseVersion, OrderIsLexicographicFirstPartFirst) {
    EXPECT_LT(v(1, 9, 9, 9), v(2, 0, 0, 0));
    EXPECT_LT(v(1, 0, 20261120, 6), v(1, 0, 20261120, 7));
    EXPECT_LT(v(1, 0, 20261120, 6), v(1, 0, 20261121, 0));
    // The same four parts, built apart (from numbers and from a tag), are
    // equal and neither is newer; one part more, in any place, is unequal.
    const ReleaseVersion built = v(1, 2, 3, 4);
    const std::optional<ReleaseVersion> tagged = parseReleaseVersion("v01.2.3.4");
    ASSERT_TRUE(tagged.has_value());
    EXPECT_EQ(built, *tagged);
    EXPECT_FALSE(built < *tagged);
    EXPECT_FALSE(*tagged < built);
    for (std::size_t part = 0; part < 4; ++part) {
        ReleaseVersion bumped = built;
        ++bumped.parts[part];
        EXPECT_NE(bumped, built) << "part " << part;
        EXPECT_GT(bumped, built) << "part " << part;
    }
    EXPECT_GT(v(0, 0, 1, 0), v(0, 0, 0, 4294967295u));
}

TEST(ReleaseVersion, NewerThanTheBuiltInVersion) {
    EXPECT_EQ(installedVersion, "1.0.20261120.6");
    EXPECT_TRUE(isNewerThanInstalled(v(1, 0, 20261120, 7)));
    EXPECT_TRUE(isNewerThanInstalled(v(2, 0, 0, 0)));
    EXPECT_FALSE(isNewerThanInstalled(v(1, 0, 20261120, 6)));
    EXPECT_FALSE(isNewerThanInstalled(v(1, 0, 20261119, 99)));
}

}  // namespace
}  // namespace tavrin
