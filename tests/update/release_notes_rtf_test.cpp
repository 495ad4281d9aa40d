// A release as an RTF document: the escaping of every unit, the notes'
// Markdown-like lines, inline markup, tags and entities, the fixed parts
// around them, and the stream callback.

#include "update/release_notes_rtf.h"

#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

namespace tavrin {
namespace {

const std::string header =
    "{\\rtf1\\ansi\\deff0\\uc1{\\fonttbl{\\f0 Segoe UI;}{\\f1 Consolas;}}"
    "{\\colortbl;\\red25\\green25\\blue25;\\red0\\green90\\blue180;}\\viewkind4\\f0\\fs20\\cf1 ";

Release sampleRelease() {
    Release release;
    release.version = ReleaseVersion{{2, 0, 0, 0}};
    release.tag = "v2.0.0.0";
    release.name = "tavrin 2";
    release.publishedAt = "2026-12-01T00:00:00Z";
    release.author = "builder";
    release.htmlUrl = "https://github.com/dorquell/tavrin/releases/tag/v2.0.0.0";
    release.assets = {{"tavrin.exe", "https://github.com/dorquell/tavrin/releases/download/v2.0.0.0/tavrin.exe", 4096}};
    release.size = 4096;
    release.digest = "sha256:abc";
    return release;
}

// The notes part of the document: between the facts and the assets.
std::string notesOf(const std::string& body) {
    Release release = sampleRelease();
    release.body = body;
    const std::string rtf = releaseNotesRtf(release);
    const std::size_t start = rtf.find("\\par\\par ", rtf.find("Author: ")) + 9;
    const std::size_t end = rtf.rfind("\\par {\\b Assets}\\par ");
    return rtf.substr(start, end - start);
}

std::string inlineOf(std::u16string_view line) {
    std::string out;
    inlineMarkupToRtf(out, line);
    return out;
}

TEST(RtfEscape, EveryUnit) {
    const struct {
        char16_t unit;
        const char* rtf;
    } cases[] = {
        {u'a', "a"},      {u' ', " "},          {u'~', "~"},          {u'\\', "\\\\"},     {u'{', "\\{"},
        {u'}', "\\}"},    {9, "\\tab "},        {10, "\\line "},      {13, "\\u13?"},      {0, "\\u0?"},
        {127, "\\u127?"}, {0xE9, "\\u233?"},    {0xFFFD, "\\u-3?"},   {0x8000, "\\u-32768?"}, {0x7FFF, "\\u32767?"},
    };
    for (const auto& c : cases) {
        std::string out;
        rtfEscapeUnit(out, c.unit);
        EXPECT_EQ(out, c.rtf) << static_cast<int>(c.unit);
    }
    std::string out;
    appendRtfEscaped(out, u"\U0001F600");
    EXPECT_EQ(out, "\\u-10179?\\u-8704?");
}

TEST(ReleaseNotesRtf, TheWholeDocument) {
    Release release = sampleRelease();
    release.body = "Line one\nLine two";
    EXPECT_EQ(releaseNotesRtf(release),
              header +
                  "{\\b\\fs32 tavrin 2}\\par\\par "
                  "Installed: 1.0.20261120.6\\line Release: v2.0.0.0\\line Published: 2026-12-01T00:00:00Z\\line "
                  "Author: builder\\line Release\\line https://github.com/dorquell/tavrin/releases/tag/v2.0.0.0"
                  "\\par\\par "
                  "{\\pard\\sa90 Line one\\par}{\\pard\\sa90 Line two\\par}"
                  "\\par {\\b Assets}\\par "
                  "tavrin.exe (4096 bytes)\\line https://github.com/dorquell/tavrin/releases/download/v2.0.0.0/tavrin.exe"
                  "\\par "
                  "\\par {\\b Download: }tavrin.exe\\line Size: 4096 bytes\\line sha256:abc"
                  "}");
}

TEST(ReleaseNotesRtf, EmptyNotesAndAPreRelease) {
    Release release = sampleRelease();
    release.prerelease = true;
    release.assets.clear();
    const std::string rtf = releaseNotesRtf(release);
    EXPECT_NE(rtf.find("\\line Pre-release\\line https://github.com/dorquell/tavrin/releases/tag/v2.0.0.0\\par\\par "
                       "No release notes were provided.\\par \\par {\\b Assets}\\par \\par {\\b Download: }"),
              std::string::npos)
        << rtf;
    EXPECT_EQ(rtf.find("{\\pard"), std::string::npos);

    // A body of only a fence line has neither notes nor the empty-notes text.
    EXPECT_EQ(notesOf("```"), "");
    EXPECT_EQ(notesOf("```c++\n```"), "");
}

TEST(ReleaseNotesRtf, LinesOfTheNotes) {
    const struct {
        const char* body;
        const char* notes;
    } cases[] = {
        {"# Title", "{\\pard\\sa90 \\b\\fs32 Title\\par}"},
        {"## Two", "{\\pard\\sa90 \\b\\fs28 Two\\par}"},
        {"### Three", "{\\pard\\sa90 \\b\\fs24 Three\\par}"},
        {"###### Six", "{\\pard\\sa90 \\b\\fs24 Six\\par}"},
        {"####### Seven", "{\\pard\\sa90 ####### Seven\\par}"},
        {"#NoSpace", "{\\pard\\sa90 #NoSpace\\par}"},
        {"#", "{\\pard\\sa90 #\\par}"},
        {"# ", "{\\pard\\sa90 \\b\\fs32 \\par}"},
        {"- item", "{\\pard\\sa90 \\li280\\fi-220\\tx280\\bullet\\tab item\\par}"},
        {"* item", "{\\pard\\sa90 \\li280\\fi-220\\tx280\\bullet\\tab item\\par}"},
        {"+ item", "{\\pard\\sa90 \\li280\\fi-220\\tx280\\bullet\\tab item\\par}"},
        {"-item", "{\\pard\\sa90 -item\\par}"},
        {"", "No release notes were provided.\\par "},
        {"\n", "{\\pard\\sa90 \\par}"},
        {"a\n\nb\n", "{\\pard\\sa90 a\\par}{\\pard\\sa90 \\par}{\\pard\\sa90 b\\par}"},
        {"a\r\nb\r\r", "{\\pard\\sa90 a\\par}{\\pard\\sa90 b\\u13?\\par}"},
        {"```\n# not *a* [x](y)\n```\nafter", "{\\pard\\sa90 \\f1 # not *a* [x](y)\\par}{\\pard\\sa90 after\\par}"},
        {"```js\n`x`\n", "{\\pard\\sa90 \\f1 `x`\\par}"},
        {"# **bold** title", "{\\pard\\sa90 \\b\\fs32 \\b bold\\b0  title\\par}"},
        {"- [x](https://a)", "{\\pard\\sa90 \\li280\\fi-220\\tx280\\bullet\\tab x (\\cf2 https://a\\cf1 )\\par}"},
        {"{braces}", "{\\pard\\sa90 \\{braces\\}\\par}"},
    };
    for (const auto& c : cases) EXPECT_EQ(notesOf(c.body), c.notes) << c.body;
}

TEST(InlineMarkup, MarkdownSwitchesLinksAndImages) {
    const struct {
        const char16_t* line;
        const char* rtf;
    } cases[] = {
        {u"**word**", "\\b word\\b0 "},
        {u"*word*", "\\i word\\i0 "},
        {u"`word`", "\\f1 word\\f0 "},
        {u"`**x** [a](b)`", "\\f1 **x** [a](b)\\f0 "},
        {u"**open", "\\b open"},
        {u"***x***", "\\b \\i x\\b0 \\i0 "},
        {u"[L](A)", "L (\\cf2 A\\cf1 )"},
        {u"see [the page](https://x/y?a=1) now", "see the page (\\cf2 https://x/y?a=1\\cf1 ) now"},
        {u"![alt](img.png)", "[Image: alt] (\\cf2 img.png\\cf1 )"},
        {u"[**not bold**](a)", "**not bold** (\\cf2 a\\cf1 )"},
        {u"[a{b}](c\\d)", "a\\{b\\} (\\cf2 c\\\\d\\cf1 )"},
        {u"[open", "[open"},
        {u"[label](no close", "[label](no close"},
        {u"[label] (a)", "[label] (a)"},
        {u"!x", "!x"},
        {u"[a][b](c)", "a][b (\\cf2 c\\cf1 )"},
        {u"[a](b)(c)", "a (\\cf2 b\\cf1 )(c)"},
        {u"caf\u00E9", "caf\\u233?"},
    };
    for (const auto& c : cases) EXPECT_EQ(inlineOf(c.line), c.rtf) << c.rtf;
}

TEST(InlineMarkup, TagsAndEntities) {
    const struct {
        const char16_t* line;
        const char* rtf;
    } cases[] = {
        {u"a<br>b", "a\\line b"},
        {u"<br/><br /></p>", "\\line \\line \\line "},
        {u"<p>text", "text"},
        {u"<b>x</b><strong>y</strong>", "\\b x\\b0 \\b y\\b0 "},
        {u"<i>x</i><em>y</em>", "\\i x\\i0 \\i y\\i0 "},
        {u"<ul><li>x</li></ul>", "x"},
        {u"<B>x</B>", "<B>x</B>"},
        {u"<div>", "<div>"},
        {u"<a href=\"https://a\">L</a>", "(\\cf2 https://a\\cf1 ) L"},
        {u"<a href='x'>L</a>", "(\\cf2 x\\cf1 ) L"},
        {u"<a name=\"n\">L</a>", "L"},
        {u"<a href=\"\">L</a>", "L"},
        {u"<a href = \"x\">", ""},
        {u"<a data-href=\"x\">", "(\\cf2 x\\cf1 ) "},  // the first occurrence, even inside a longer name
        {u"<a href=\"open>", "(\\cf2 open>\\cf1 ) "},  // no closing quote: to the end of the tag
        {u"<img src=\"p.png\" alt=\"A pic\">", "[Image: A pic] (\\cf2 p.png\\cf1 )"},
        {u"<img src=p.png>", "[Image: ] (\\cf2 \\cf1 )"},
        {u"<imgx>", "<imgx>"},
        {u"a < b", "a < b"},
        {u"a < b > c", "a < b > c"},  // not a tag of the table: written as it stands
        {u"&amp;&lt;&gt;&quot;&#39;&nbsp;", "&<>\"' "},
        {u"&copy; &amp", "&copy; &amp"},
        {u"&lt;b&gt;", "<b>"},
        {u"`&amp;`", "\\f1 &amp;\\f0 "},
    };
    for (const auto& c : cases) EXPECT_EQ(inlineOf(c.line), c.rtf) << c.rtf;
}

TEST(InlineMarkup, HtmlAttributeValues) {
    EXPECT_EQ(htmlAttribute(u"<a href=\"x\" title='t'>", u"title"), u"t");
    EXPECT_EQ(htmlAttribute(u"<a HREF=\"x\">", u"href"), u"");
    EXPECT_EQ(htmlAttribute(u"<a href=x>", u"href"), u"");
    EXPECT_EQ(htmlAttribute(u"<a href=", u"href"), u"");
    EXPECT_EQ(htmlAttribute(u"<a href='a\"b'>", u"href"), u"a\"b");
}

TEST(InlineMarkup, ALongLineOfBracketsIsConvertedInOnePass) {
    // Every "[" and "<" looks ahead for its partner; a line of many without
    // one must not rescan the rest of the line at each of them.
    const std::size_t count = 1 << 21;
    std::u16string line(count, u'[');
    line += u"](x";
    std::string out;
    inlineMarkupToRtf(out, line);
    EXPECT_EQ(out, std::string(count, '[') + "](x");

    std::u16string tags(count, u'<');
    out.clear();
    inlineMarkupToRtf(out, tags);
    EXPECT_EQ(out, std::string(count, '<'));

    std::u16string mixed;
    for (std::size_t i = 0; i < count / 4; ++i) mixed += u"[a](";
    out.clear();
    inlineMarkupToRtf(out, mixed);
    EXPECT_EQ(out.size(), mixed.size());
}

TEST(ReleaseNotesRtf, InvalidUtf8InAnyUsedFieldIsRefused) {
    std::string Release::*fields[] = {&Release::name, &Release::tag, &Release::publishedAt, &Release::author,
                                      &Release::htmlUrl, &Release::body, &Release::digest};
    for (auto field : fields) {
        Release release = sampleRelease();
        release.*field = "bad \xC3";
        try {
            releaseNotesRtf(release);
            ADD_FAILURE();
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), "Invalid UTF-8 in update metadata.");
        }
    }
    Release release = sampleRelease();
    release.assets[0].browserDownloadUrl = "\xFF";
    EXPECT_THROW(releaseNotesRtf(release), std::runtime_error);
}

TEST(ReleaseNotesStreamIn, CopiesWhatTheControlAsksForUntilTheTextIsUsedUp) {
    const std::string document = "{\\rtf1 0123456789}";
    RtfStreamCookie cookie{document.data(), document.size()};
    std::string streamed;
    std::uint8_t buffer[8];
    std::vector<std::int32_t> counts;
    for (;;) {
        std::int32_t written = -1;
        EXPECT_EQ(releaseNotesStreamIn(reinterpret_cast<std::uintptr_t>(&cookie), buffer, 7, &written), 0u);
        counts.push_back(written);
        if (written == 0) break;
        streamed.append(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(written));
    }
    EXPECT_EQ(streamed, document);
    EXPECT_EQ(counts, (std::vector<std::int32_t>{7, 7, 4, 0}));
    EXPECT_EQ(cookie.remaining, 0u);
}

}  // namespace
}  // namespace tavrin
