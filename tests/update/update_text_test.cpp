// Strict UTF-8 and UTF-16 conversions of the updater.

#include "update/update_text.h"

#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

namespace tavrin {
namespace {

TEST(UpdateText, WellFormedUtf8BecomesUtf16Units) {
    const struct {
        std::string utf8;
        std::u16string wide;
    } cases[] = {
        {"", u""},
        {"tavrin", u"tavrin"},
        {"\xC3\xA9t\xC3\xA9", u"\u00E9t\u00E9"},
        {"\xE2\x82\xAC", u"\u20AC"},
        {"\xEF\xBF\xBF", u"\uFFFF"},
        {"\xF0\x9F\x98\x80", u"\xD83D\xDE00"},
        {"\xF4\x8F\xBF\xBF", u"\xDBFF\xDFFF"},
        {std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(utf8ToWide(c.utf8), c.wide) << c.utf8;
        EXPECT_EQ(wideToUtf8(c.wide), c.utf8) << c.utf8;
    }
}

TEST(UpdateText, MalformedUtf8IsRefused) {
    const std::string cases[] = {
        "\x80",              // continuation without a lead
        "\xC0\xAF",          // overlong "/"
        "\xE0\x80\xAF",      // overlong, three bytes
        "\xF0\x80\x80\xAF",  // overlong, four bytes
        "\xED\xA0\x80",      // an encoded surrogate
        "\xF4\x90\x80\x80",  // past U+10FFFF
        "\xF5\x80\x80\x80",
        "\xC3",              // truncated at the end
        "\xE2\x82",
        "\xC3(",             // a lead followed by no continuation
        "\xFF",
    };
    for (const std::string& text : cases) {
        try {
            utf8ToWide("ok" + text + "ok");
            ADD_FAILURE() << "accepted " << ::testing::PrintToString(text);
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), "Invalid UTF-8 in update metadata.");
        }
    }
}

TEST(UpdateText, UnpairedSurrogatesAreRefused) {
    const std::u16string cases[] = {u"\xD800", u"a\xD800", u"\xDC00" "b", u"\xD800\xD800\xDC00" "x", u"\xDFFF\xD800"};
    for (const std::u16string& text : cases) {
        try {
            wideToUtf8(text);
            ADD_FAILURE() << "accepted a text of " << text.size() << " units";
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), "Invalid Unicode update path.");
        }
    }
}

}  // namespace
}  // namespace tavrin
