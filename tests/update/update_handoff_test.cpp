// The hand-off block: its length bounds, the protocol, the handle numbers in
// the block and on the command line, and the two internal command lines.

#include "update/update_handoff.h"

#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/thrown_message.h"

#include "update/update_text.h"

namespace tavrin {
namespace {

using testing::errorOf;

using nlohmann::json;

UpdateHandoffFields sampleFields() {
    UpdateHandoffFields fields;
    fields.target = "C:\\Games\\tavrin\\tavrin.exe";
    fields.stage = "C:\\Games\\tavrin\\.tavrin-update-00112233445566778899aabbccddeeff";
    fields.command = "\"C:\\Games\\tavrin\\tavrin.exe\" !";
    fields.cwd = "C:\\Games\\Quillmoor \xC3\xA9";
    fields.version = "v2.0.0.0";
    fields.size = 5000000000ull;
    fields.digest = "sha256:" + std::string(64, 'c');
    fields.parent = 0x1F4;
    fields.ready = 0x1F8;
    fields.go = 0x1FC;
    fields.cancel = 0x200;
    return fields;
}

std::vector<std::uint8_t> blockWithLength(std::uint32_t length, const std::string& text) {
    std::vector<std::uint8_t> block(handoffSectionSize, 0);
    for (int i = 0; i < 4; ++i) block[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(length >> (8 * i));
    std::copy(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(text.size(), 65532)),
              block.begin() + 4);
    return block;
}

TEST(UpdateHandoff, WrittenCompactlyAndReadBack) {
    const json handoff = makeUpdateHandoff(sampleFields());
    const std::string text = serializeUpdateHandoff(handoff);
    EXPECT_EQ(text.rfind("{\"cancel\":512,\"command\":", 0), 0u);  // no space between tokens
    EXPECT_EQ(text.find(": "), std::string::npos);
    EXPECT_EQ(text.find(", "), std::string::npos);
    EXPECT_EQ(text.find('\n'), std::string::npos);
    EXPECT_NE(text.find("\"cwd\":\"C:\\\\Games\\\\Quillmoor \xC3\xA9\""), std::string::npos);  // UTF-8 kept, not \u escaped

    std::vector<std::uint8_t> block(handoffSectionSize, 0xEE);
    writeHandoffBlock(block, text);
    EXPECT_EQ(block[0] | (block[1] << 8) | (block[2] << 16) | (block[3] << 24), static_cast<int>(text.size()));
    EXPECT_EQ(std::string(block.begin() + 4, block.begin() + 4 + static_cast<std::ptrdiff_t>(text.size())), text);
    EXPECT_TRUE(std::all_of(block.begin() + 4 + static_cast<std::ptrdiff_t>(text.size()), block.end(),
                            [](std::uint8_t b) { return b == 0; }));

    const json read = readHandoffBlock(block);
    EXPECT_EQ(read, handoff);
    EXPECT_EQ(handoffText(read, "target"), "C:\\Games\\tavrin\\tavrin.exe");
    EXPECT_EQ(handoffSize(read), 5000000000ull);
    EXPECT_EQ(readInheritedHandle(read, "parent"), 0x1F4u);
    EXPECT_EQ(readInheritedHandle(read, "cancel"), 0x200u);
}

TEST(UpdateHandoff, TheTextMayFillTheSectionBehindItsLengthButNoMore) {
    json handoff = makeUpdateHandoff(sampleFields());
    handoff["command"] = "";
    const std::size_t base = serializeUpdateHandoff(handoff).size();
    handoff["command"] = std::string(65532 - base, 'x');
    const std::string text = serializeUpdateHandoff(handoff);
    ASSERT_EQ(text.size(), 65532u);
    std::vector<std::uint8_t> block(handoffSectionSize);
    writeHandoffBlock(block, text);
    EXPECT_EQ(readHandoffBlock(block)["command"].get<std::string>().size(), 65532 - base);

    handoff["command"] = std::string(65533 - base, 'x');
    EXPECT_EQ(errorOf([&] { serializeUpdateHandoff(handoff); }), "Update restart arguments are too long.");
}

TEST(UpdateHandoff, StoredLengthsOutsideOneTo65532AreRefused) {
    const std::string text = serializeUpdateHandoff(makeUpdateHandoff(sampleFields()));
    for (const std::uint32_t length : {0u, 65533u, 65536u, 0xFFFFFFFFu}) {
        EXPECT_EQ(errorOf([&] { readHandoffBlock(blockWithLength(length, text)); }), "Invalid update handoff length.")
            << length;
    }
    // A length that cuts the JSON short gives the library's parse error.
    EXPECT_EQ(errorOf([&] { readHandoffBlock(blockWithLength(10, text)); }).rfind("[json.exception.parse_error", 0),
              0u);
}

TEST(UpdateHandoff, OnlyProtocolOne) {
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        {"{\"protocol\":1}", ""},
        {"{\"protocol\":2}", "Unsupported update handoff protocol."},
        {"{\"protocol\":0}", "Unsupported update handoff protocol."},
        {"{\"protocol\":-1}", "Unsupported update handoff protocol."},
        {"{\"protocol\":1.0}", "Unsupported update handoff protocol."},
        {"{\"protocol\":\"1\"}", "Unsupported update handoff protocol."},
        {"{\"version\":\"2.0.0.0\"}", "[json.exception.out_of_range.403] key 'protocol' not found"},
        {"[1]", "[json.exception.type_error.304] cannot use at() with array"},
    };
    for (const auto& c : cases) {
        const std::string text = c.text;
        EXPECT_EQ(errorOf([&] { readHandoffBlock(blockWithLength(static_cast<std::uint32_t>(text.size()), text)); }),
                  c.error)
            << c.text;
    }
}

TEST(UpdateHandoff, HandleMembersAreUnsignedIntegersOtherThanZero) {
    const struct {
        json value;
        const char* error;
    } cases[] = {
        {1, ""},
        {json::parse("7"), ""},
        {18446744073709551615ull, ""},
        {0, "Invalid inherited update handle."},
        {-5, "Invalid inherited update handle."},
        {-1, "Invalid inherited update handle."},
        {12.5, "Invalid inherited update handle."},
        {12.0, "Invalid inherited update handle."},
        {"12", "[json.exception.type_error.302] type must be number, but is string"},
        {nullptr, "[json.exception.type_error.302] type must be number, but is null"},
    };
    for (const auto& c : cases) {
        const json handoff = {{"protocol", 1}, {"go", c.value}};
        EXPECT_EQ(errorOf([&] { readInheritedHandle(handoff, "go"); }), c.error) << c.value.dump();
    }
    EXPECT_EQ(errorOf([] { readInheritedHandle(json{{"protocol", 1}}, "go"); }),
              "[json.exception.out_of_range.403] key 'go' not found");
}

TEST(UpdateHandoff, TheSizeIsAWholeNumberThatFitsSixtyFourBits) {
    // Parsed from text, as the helper reads the block: 4096.0 is the size
    // 4096, while a fraction, a negative or a number beyond 64 bits is no
    // size at all.
    const struct {
        const char* text;
        std::uint64_t size;
    } accepted[] = {{"0", 0},
                    {"4096", 4096},
                    {"4096.0", 4096},
                    {"5e9", 5000000000ull},
                    {"18446744073709551615", 18446744073709551615ull}};
    for (const auto& c : accepted) {
        EXPECT_EQ(handoffSize(json::parse(std::string("{\"size\":") + c.text + "}")), c.size) << c.text;
    }
    for (const char* text : {"1e30", "-1", "-1e30", "2048.7", "18446744073709551616", "4E096", "-0.5"}) {
        const json handoff = json::parse(std::string("{\"size\":") + text + "}");
        EXPECT_EQ(errorOf([&] { handoffSize(handoff); }), "Invalid update handoff size.") << text;
    }
    EXPECT_EQ(errorOf([] { handoffSize(json{{"protocol", 1}}); }),
              "[json.exception.out_of_range.403] key 'size' not found");
}

TEST(UpdateHandoff, HandleArguments) {
    const struct {
        const char* text;
        std::uint64_t value;
    } accepted[] = {{"1", 1}, {"4", 4}, {"0012", 12}, {"18446744073709551615", 18446744073709551615ull}};
    for (const auto& c : accepted) EXPECT_EQ(parseInheritedHandle(c.text), c.value) << c.text;

    for (const char* text : {"0", "00", "12a", "-5", "+5", "", " 5", "5 ", "0x10", "18446744073709551616",
                             "99999999999999999999", "1.5"}) {
        EXPECT_EQ(errorOf([&] { parseInheritedHandle(text); }), "Invalid inherited update handle.") << text;
    }
}

TEST(UpdateHandoff, MembersOfTheWrongTypeGiveTheLibrarysText) {
    json handoff = makeUpdateHandoff(sampleFields());
    handoff["target"] = 5;
    EXPECT_EQ(errorOf([&] { handoffText(handoff, "target"); }),
              "[json.exception.type_error.302] type must be string, but is number");
    handoff["size"] = "big";
    EXPECT_EQ(errorOf([&] { handoffSize(handoff); }),
              "[json.exception.type_error.302] type must be number, but is string");
    handoff["stage"] = "bad \xFF";
    EXPECT_EQ(errorOf([&] { serializeUpdateHandoff(handoff); }).rfind("[json.exception.type_error.316] ", 0), 0u);
}

TEST(UpdateHandoff, InternalCommandLines) {
    EXPECT_EQ(helperCommandLine(u"C:\\g\\.tavrin-update-ab\\helper.exe", 1236),
              u"\"C:\\g\\.tavrin-update-ab\\helper.exe\" --internal-update 1236");
    EXPECT_EQ(restartCommandLine(u"\"C:\\g\\tavrin.exe\" !", 12, 16, 18446744073709551615ull),
              u"\"C:\\g\\tavrin.exe\" ! --internal-update-restart 12 16 18446744073709551615");
}

}  // namespace
}  // namespace tavrin
