#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include <fmt/format.h>

#include "support/archive_fixtures.h"
#include "support/qsx_script.h"
#include "tools/script/qsx_analyser.h"
#include "tools/script/qsx_listing.h"

namespace tavrin {
namespace {

using testing::Bytes;

std::string spaces(std::size_t n) { return std::string(n, ' '); }

std::string assembleError(std::string_view text) {
    try {
        (void)assembleQsxListing(text);
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "no error";
}

std::vector<std::string> splitCrLf(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find("\r\n", start);
        EXPECT_NE(end, std::string::npos) << "line without CR LF";
        if (end == std::string::npos) break;
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

// VIDEOREF 0x0402, INPUTLOOPSTART, HOTSPOT_LEFT -> 0x0010, INPUTLOOPEND, ENDSCRIPT.
const Bytes smallRoom = {0x09, 0x02, 0x04, 0x0B, 0x0E, 0x10, 0x00, 0x13, 0x2A};

TEST(QsxListing, WritesHeaderAndFixedColumnsWithCrLf) {
    const QsxAnalysis analysis = analyseQsxBytes(smallRoom, "data/scripts/ROOM.QSX", {}, 0);
    const std::string expected =
        "; ROOM.QSX\r\n"
        "; hotspot_convention=dos (inclusive accepted pixel extents)\r\n"
        "; size=9 instructions=5 input_loops=1\r\n"
        "\r\n"
        "0000  09 02 04" + spaces(30) + " VIDEOREF" + spaces(21) + " ref=0x0402 (B[2]=?)\r\n"
        "0003  0B" + spaces(36) + " INPUTLOOPSTART" + spaces(15) + " \r\n"
        "0004  0E 10 00" + spaces(30) + " HOTSPOT_LEFT" + spaces(17) +
        " target=0x0010 ; rect=(0,80)-(63,399), cursor=2\r\n"
        "0007  13" + spaces(36) + " INPUTLOOPEND" + spaces(17) + " \r\n"
        "0008  2A" + spaces(36) + " ENDSCRIPT" + spaces(20) + " \r\n";
    EXPECT_EQ(writeQsxListing(analysis), expected);
}

TEST(QsxListing, WindowsConventionNamesItselfAndUsesItsRectangles) {
    const QsxAnalysis analysis = analyseQsxBytes(smallRoom, "ROOM.QSX", {}, 1);
    const std::vector<std::string> lines = splitCrLf(writeQsxListing(analysis));
    ASSERT_EQ(lines.size(), 9u);
    EXPECT_EQ(lines[1], "; hotspot_convention=windows (inclusive accepted pixel extents)");
    EXPECT_EQ(lines[6].substr(lines[6].find(" ; ")), " ; rect=(0,80)-(99,400), cursor=1");
}

TEST(QsxListing, EmptyScriptIsHeaderAndEmptyLineOnly) {
    const QsxAnalysis analysis = analyseQsxBytes({}, "EMPTY.QSX", {}, 0);
    EXPECT_EQ(writeQsxListing(analysis),
              "; EMPTY.QSX\r\n"
              "; hotspot_convention=dos (inclusive accepted pixel extents)\r\n"
              "; size=0 instructions=0 input_loops=0\r\n"
              "\r\n");
    EXPECT_TRUE(assembleQsxListing(writeQsxListing(analysis)).empty());
}

TEST(QsxListing, LongByteColumnPushesTheNameRightInsteadOfBeingCut) {
    // LOADSTRING v[5] with twelve values: 14 bytes, 41 characters of bytes.
    Bytes script = {0x96, 0x05};
    for (int i = 0; i < 11; ++i) script.push_back('1');
    script.push_back('1' | 0x80);
    const QsxAnalysis analysis = analyseQsxBytes(script, "S.QSX", {}, 0);
    const std::vector<std::string> lines = splitCrLf(writeQsxListing(analysis));
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[4], "0000  96 05 31 31 31 31 31 31 31 31 31 31 31 B1 LOADSTRING" + spaces(19) +
                            " dst=v[0x005], values=[1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1]");
    // Thirteen bytes still fit: the name starts at character 45.
    script.erase(script.begin() + 2);
    const std::vector<std::string> fitting = splitCrLf(writeQsxListing(analyseQsxBytes(script, "S.QSX", {}, 0)));
    EXPECT_EQ(fitting[4].substr(45, 10), "LOADSTRING");
    EXPECT_EQ(fitting[4][44], ' ');
}

TEST(QsxListing, NameIsPaddedToTwentyNineColumns) {
    // SET_VIDEO_SKIP_CANDIDATE, 24 characters, is followed by five spaces and the separator.
    const QsxAnalysis analysis = analyseQsxBytes(Bytes{0x51, 0x01, 0x00}, "S.QSX", {}, 0);
    const std::vector<std::string> lines = splitCrLf(writeQsxListing(analysis));
    EXPECT_EQ(lines[4], "0000  51 01 00" + spaces(30) + " SET_VIDEO_SKIP_CANDIDATE" + spaces(5) + " value=0x0001");
}

TEST(QsxListing, FileIsWrittenByteForByteAndReplacesTheOldOne) {
    testing::TempDir dir("listing");
    const QsxAnalysis analysis = analyseQsxBytes(smallRoom, "ROOM.QSX", {}, 0);
    const auto destination = dir / "ROOM.qsx.asm";
    testing::writeFileText(destination, "old contents that are longer than nothing at all");
    writeQsxListingFile(analysis, destination);
    const Bytes written = testing::readFileBytes(destination);
    EXPECT_EQ(std::string(written.begin(), written.end()), writeQsxListing(analysis));
    EXPECT_FALSE(std::filesystem::exists(dir / "ROOM.qsx.asm.tmp"));
}

TEST(QsxListing, FileThatCannotBeCreatedIsReportedAndNothingIsLeft) {
    testing::TempDir dir("listing");
    const QsxAnalysis analysis = analyseQsxBytes(smallRoom, "ROOM.QSX", {}, 0);
    const auto destination = dir / "missing" / "ROOM.qsx.asm";
    try {
        writeQsxListingFile(analysis, destination);
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "Cannot create " + destination.string());
    }
    // A folder in the way of the destination: the old entry stays, no temporary is left.
    const auto blocked = dir / "blocked.asm";
    std::filesystem::create_directory(blocked);
    std::filesystem::create_directory(blocked / "inside");
    try {
        writeQsxListingFile(analysis, blocked);
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "Cannot write " + blocked.string());
    }
    EXPECT_TRUE(std::filesystem::is_directory(blocked / "inside"));
    EXPECT_FALSE(std::filesystem::exists(dir / "blocked.asm.tmp"));
}

TEST(QsxScriptFile, ReplacesTheScriptThroughATemporaryFileAndReportsFailures) {
    testing::TempDir dir("script-file");
    const auto destination = dir / "ROOM.QSX";
    testing::writeFileBytes(destination, Bytes(300, 0xEE));
    const Bytes script{0x09, 0x00, 0x04, 0x0B, 0x13, 0x2A};
    writeQsxScriptFile(script, destination);
    EXPECT_EQ(testing::readFileBytes(destination), script);
    EXPECT_FALSE(std::filesystem::exists(dir / "ROOM.QSX.tmp"));

    // An empty script is written as an empty file.
    writeQsxScriptFile({}, destination);
    EXPECT_TRUE(testing::readFileBytes(destination).empty());

    const auto missing = dir / "missing" / "ROOM.QSX";
    try {
        writeQsxScriptFile(script, missing);
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "Cannot create " + missing.string());
    }
    // The move fails: the old entry stays whole and no temporary is left.
    const auto blocked = dir / "blocked.qsx";
    std::filesystem::create_directory(blocked);
    std::filesystem::create_directory(blocked / "inside");
    try {
        writeQsxScriptFile(script, blocked);
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "Cannot write " + blocked.string());
    }
    EXPECT_TRUE(std::filesystem::is_directory(blocked / "inside"));
    EXPECT_FALSE(std::filesystem::exists(dir / "blocked.qsx.tmp"));
}

TEST(QsxAssembler, ReadsAddressAndByteColumnsOnly) {
    struct Case {
        const char* label;
        std::string text;
        Bytes bytes;
    };
    const Case cases[] = {
        {"single byte", "0000  00", {0x00}},
        {"names, operands and comments are ignored",
         "0000  09 12 34   VIDEOREF ref=0x3412 (DR[18]=?)\r\n0003  0B INPUTLOOPSTART 12 34\r\n",
         {0x09, 0x12, 0x34, 0x0B}},
        {"lower-case hexadecimal", "0000  0a ff Ab\n0003  cD\n", {0x0A, 0xFF, 0xAB, 0xCD}},
        {"lower-case address", "0000  00 00 00 00 00 00 00 00 00 00\n000a  e1\n",
         {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xE1}},
        {"tabs and no final line end", "0000\t2A\t", {0x2A}},
        {"comments, blank and indented lines are skipped",
         "; ROOM.QSX\r\n\r\n;0000 FF\r\n 0000  FF\r\n\t0000 FF\r\n0000  13\r\n", {0x13}},
        {"the first non-byte token ends the line", "0000  01 02 0 03\n0002  04 XY 05\n", {0x01, 0x02, 0x04}},
        {"three-character token ends the line", "0000  01 002\n", {0x01}},
        {"empty text", "", {}},
        {"line feeds only", "\n\n\n", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(assembleQsxListing(c.text), c.bytes);
    }
}

TEST(QsxAssembler, ReportsEachBadLineWithItsMessage) {
    struct Case {
        std::string text;
        std::string message;
    };
    const Case cases[] = {
        // Addresses are exactly four hexadecimal digits: no prefix, no sign, nothing after.
        {"0x00  00\n", "Invalid assembly offset: 0x00"},
        {"0X00  00\n", "Invalid assembly offset: 0X00"},
        {"+000  00\n", "Invalid assembly offset: +000"},
        {"-000  00\n", "Invalid assembly offset: -000"},
        {"000  00\n", "Invalid assembly offset: 000"},
        {"00000  00\n", "Invalid assembly offset: 00000"},
        {"00G0  00\n", "Invalid assembly offset: 00G0"},
        {"0000:  00\n", "Invalid assembly offset: 0000:"},
        {"0000;x  00\n", "Invalid assembly offset: 0000;x"},
        {"NOP\n", "Invalid assembly offset: NOP"},
        // Addresses must count the bytes before them.
        {"0001  00\n", "Assembly offset 0x0001 does not match output 0x0000"},
        {"0000  00 00\n0001  00\n", "Assembly offset 0x0001 does not match output 0x0002"},
        {"0000  00\n0000  00\n", "Assembly offset 0x0000 does not match output 0x0001"},
        {"0000  00\n0002  00\n0001  00\n", "Assembly offset 0x0002 does not match output 0x0001"},
        // A line needs at least one byte.
        {"0000\n", "Assembly line has no byte data: 0000"},
        {"0000  0\n", "Assembly line has no byte data: 0000"},
        {"0000  NOP 00\n", "Assembly line has no byte data: 0000"},
        {"0000  0x00\n", "Assembly line has no byte data: 0000"},
        {"0000\r\n", "Assembly line has no byte data: 0000"},
        {"0000  00\n0001  -1\n", "Assembly line has no byte data: 0001"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(assembleError(c.text), c.message);
    }
}

TEST(QsxAssembler, InsertingAByteWithoutRenumberingNamesTheNextLine) {
    const QsxAnalysis analysis = analyseQsxBytes(smallRoom, "ROOM.QSX", {}, 0);
    std::string listing = writeQsxListing(analysis);
    const std::size_t at = listing.find("0003  0B");
    ASSERT_NE(at, std::string::npos);
    listing.insert(at + 8, " 00");
    EXPECT_EQ(assembleError(listing), "Assembly offset 0x0004 does not match output 0x0005");
}

// Lines of sixteen bytes up to `total` bytes.
std::string listingOfSize(std::size_t total) {
    std::string text;
    for (std::size_t address = 0; address < total; address += 16) {
        text += fmt::format("{:04X} ", address);
        for (std::size_t i = address; i < std::min(total, address + 16); ++i) text += " 00";
        text += '\n';
    }
    return text;
}

TEST(QsxAssembler, AcceptsTheWholeAddressSpaceAndNotOneByteMore) {
    EXPECT_EQ(assembleQsxListing(listingOfSize(0x10000)).size(), 0x10000u);
    std::string tooLong = listingOfSize(0x10000);
    tooLong.insert(tooLong.size() - 1, " 00");  // a 17th byte on the line at FFF0
    EXPECT_EQ(assembleError(tooLong), "QSX exceeds the 16-bit script address space");
    // A line for address 0x10000 cannot be written with four digits.
    EXPECT_EQ(assembleError(listingOfSize(0x10000) + "10000  00\n"), "Invalid assembly offset: 10000");
}

TEST(QsxTestSupport, NumbersLinesByTheirBytes) {
    EXPECT_EQ(testing::numberQsxLines({"09 12 34   VIDEOREF", "0B", "2A ; end 00"}),
              "0000  09 12 34   VIDEOREF\n0003  0B\n0004  2A ; end 00\n");
    EXPECT_EQ(testing::qsxScript({"09 12 34 VIDEOREF", "0b", "2A"}), (Bytes{0x09, 0x12, 0x34, 0x0B, 0x2A}));
}

}  // namespace
}  // namespace tavrin
