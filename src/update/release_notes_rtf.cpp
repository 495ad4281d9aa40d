#include "update/release_notes_rtf.h"

#include <algorithm>
#include <cstring>

#include "update/release_service.h"
#include "update/update_text.h"

namespace tavrin {
namespace {

constexpr std::size_t npos = std::u16string_view::npos;

bool startsWith(std::u16string_view text, std::u16string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

// Finds a pattern from positions that never decrease, so that a line of many
// "[" or "<" is scanned once instead of once per bracket. The answer for a
// later start stays valid while that start lies at or before the last match.
class ForwardFinder {
public:
    ForwardFinder(std::u16string_view text, std::u16string_view pattern) : text_(text), pattern_(pattern) {}

    std::size_t find(std::size_t from) {
        if (searched_ && (found_ == npos || from <= found_)) return found_;
        searched_ = true;
        found_ = text_.find(pattern_, from);
        return found_;
    }

private:
    std::u16string_view text_;
    std::u16string_view pattern_;
    bool searched_ = false;
    std::size_t found_ = npos;
};

void appendAscii(std::string& out, std::string_view text) { out.append(text); }

void appendHtmlTag(std::string& out, std::u16string_view tag) {
    if (startsWith(tag, u"<img ")) {
        out += "[Image: ";
        appendRtfEscaped(out, htmlAttribute(tag, u"alt"));
        out += "] (\\cf2 ";
        appendRtfEscaped(out, htmlAttribute(tag, u"src"));
        out += "\\cf1 )";
        return;
    }
    if (tag == u"<br>" || tag == u"<br/>" || tag == u"<br />" || tag == u"</p>") {
        out += "\\line ";
    } else if (tag == u"<b>" || tag == u"<strong>") {
        out += "\\b ";
    } else if (tag == u"</b>" || tag == u"</strong>") {
        out += "\\b0 ";
    } else if (tag == u"<i>" || tag == u"<em>") {
        out += "\\i ";
    } else if (tag == u"</i>" || tag == u"</em>") {
        out += "\\i0 ";
    } else if (startsWith(tag, u"<a ")) {
        const std::u16string href = htmlAttribute(tag, u"href");
        if (!href.empty()) {
            out += "(\\cf2 ";
            appendRtfEscaped(out, href);
            out += "\\cf1 ) ";
        }
    } else if (tag == u"<p>" || tag == u"</a>" || tag == u"<ul>" || tag == u"</ul>" || tag == u"<li>" ||
               tag == u"</li>") {
        // Structure only: nothing to show.
    } else {
        appendRtfEscaped(out, tag);
    }
}

struct Entity {
    std::u16string_view text;
    char16_t replacement;
};

constexpr Entity entities[] = {
    {u"&amp;", u'&'}, {u"&lt;", u'<'}, {u"&gt;", u'>'}, {u"&quot;", u'"'}, {u"&#39;", u'\''}, {u"&nbsp;", u' '},
};

void esc(std::string& out, std::string_view utf8) { appendRtfEscaped(out, utf8ToWide(utf8)); }

// Splits at line feeds: a final line without one counts, an empty text has
// no lines, and a text ending in a line feed has no extra empty line.
template <class Visit>
void forEachLine(std::u16string_view text, Visit&& visit) {
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find(u'\n', start);
        if (end == npos) {
            visit(text.substr(start));
            return;
        }
        visit(text.substr(start, end - start));
        start = end + 1;
    }
}

void appendNotes(std::string& out, std::u16string_view body) {
    bool codeMode = false;
    forEachLine(body, [&](std::u16string_view line) {
        if (!line.empty() && line.back() == u'\r') line.remove_suffix(1);
        if (startsWith(line, u"```")) {
            codeMode = !codeMode;
            return;
        }
        out += "{\\pard\\sa90 ";
        if (codeMode) {
            out += "\\f1 ";
            appendRtfEscaped(out, line);
        } else {
            std::size_t hashes = 0;
            while (hashes < line.size() && line[hashes] == u'#') ++hashes;
            if (hashes >= 1 && hashes <= 6 && hashes < line.size() && line[hashes] == u' ') {
                out += "\\b\\fs";
                out += hashes == 1 ? "32" : hashes == 2 ? "28" : "24";
                out += ' ';
                line.remove_prefix(hashes + 1);
            } else if (startsWith(line, u"- ") || startsWith(line, u"* ") || startsWith(line, u"+ ")) {
                out += "\\li280\\fi-220\\tx280\\bullet\\tab ";
                line.remove_prefix(2);
            }
            inlineMarkupToRtf(out, line);
        }
        out += "\\par}";
    });
}

}  // namespace

void rtfEscapeUnit(std::string& out, char16_t unit) {
    if (unit == u'\\' || unit == u'{' || unit == u'}') {
        out += '\\';
        out += static_cast<char>(unit);
    } else if (unit == 9) {
        out += "\\tab ";
    } else if (unit == 10) {
        out += "\\line ";
    } else if (unit < 32 || unit > 126) {
        out += "\\u";
        out += std::to_string(static_cast<std::int16_t>(unit));
        out += '?';
    } else {
        out += static_cast<char>(unit);
    }
}

void appendRtfEscaped(std::string& out, std::u16string_view text) {
    for (char16_t unit : text) rtfEscapeUnit(out, unit);
}

std::u16string htmlAttribute(std::u16string_view tag, std::u16string_view name) {
    const std::size_t at = tag.find(name);
    if (at == npos) return {};
    std::u16string_view rest = tag.substr(at + name.size());
    if (rest.size() < 2 || rest[0] != u'=' || (rest[1] != u'"' && rest[1] != u'\'')) return {};
    const char16_t quote = rest[1];
    rest.remove_prefix(2);
    return std::u16string(rest.substr(0, rest.find(quote)));
}

void inlineMarkupToRtf(std::string& out, std::u16string_view line) {
    bool code = false;
    bool bold = false;
    bool italic = false;
    ForwardFinder linkMiddle(line, u"](");
    ForwardFinder linkEnd(line, u")");
    ForwardFinder tagEnd(line, u">");
    std::size_t i = 0;
    while (i < line.size()) {
        const char16_t c = line[i];
        if (c == u'`') {
            code = !code;
            out += code ? "\\f1 " : "\\f0 ";
            ++i;
            continue;
        }
        if (!code) {
            if (c == u'*' && i + 1 < line.size() && line[i + 1] == u'*') {
                bold = !bold;
                out += bold ? "\\b " : "\\b0 ";
                i += 2;
                continue;
            }
            if (c == u'*') {
                italic = !italic;
                out += italic ? "\\i " : "\\i0 ";
                ++i;
                continue;
            }
            const bool image = c == u'!' && i + 1 < line.size() && line[i + 1] == u'[';
            if (c == u'[' || image) {
                const std::size_t labelStart = i + (image ? 2 : 1);
                const std::size_t middle = linkMiddle.find(labelStart);
                const std::size_t end = middle == npos ? npos : linkEnd.find(middle + 2);
                if (end != npos) {
                    if (image) out += "[Image: ";
                    appendRtfEscaped(out, line.substr(labelStart, middle - labelStart));
                    if (image) out += "]";
                    out += " (\\cf2 ";
                    appendRtfEscaped(out, line.substr(middle + 2, end - middle - 2));
                    out += "\\cf1 )";
                    i = end + 1;
                    continue;
                }
            }
            if (c == u'<') {
                const std::size_t close = tagEnd.find(i + 1);
                if (close != npos) {
                    appendHtmlTag(out, line.substr(i, close - i + 1));
                    i = close + 1;
                    continue;
                }
            }
            if (c == u'&') {
                const std::u16string_view rest = line.substr(i);
                const auto entity = std::find_if(std::begin(entities), std::end(entities),
                                                 [&](const Entity& e) { return startsWith(rest, e.text); });
                if (entity != std::end(entities)) {
                    rtfEscapeUnit(out, entity->replacement);
                    i += entity->text.size();
                    continue;
                }
            }
        }
        rtfEscapeUnit(out, c);
        ++i;
    }
}

std::string releaseNotesRtf(const Release& release) {
    std::string out;
    out.reserve(release.body.size() * 2 + 1024);
    appendAscii(out,
                "{\\rtf1\\ansi\\deff0\\uc1{\\fonttbl{\\f0 Segoe UI;}{\\f1 Consolas;}}"
                "{\\colortbl;\\red25\\green25\\blue25;\\red0\\green90\\blue180;}\\viewkind4\\f0\\fs20\\cf1 ");
    out += "{\\b\\fs32 ";
    esc(out, release.name);
    out += "}\\par\\par ";

    std::string facts = "Installed: " + std::string(installedVersion);
    facts += "\nRelease: " + release.tag;
    facts += "\nPublished: " + release.publishedAt;
    facts += "\nAuthor: " + release.author;
    facts += release.prerelease ? "\nPre-release" : "\nRelease";
    facts += "\n" + release.htmlUrl;
    esc(out, facts);
    out += "\\par\\par ";

    appendNotes(out, utf8ToWide(release.body));
    if (release.body.empty()) out += "No release notes were provided.\\par ";

    out += "\\par {\\b Assets}\\par ";
    for (const ReleaseAsset& asset : release.assets) {
        esc(out, asset.name + " (" + std::to_string(asset.size) + " bytes)\n" + asset.browserDownloadUrl);
        out += "\\par ";
    }
    out += "\\par {\\b Download: }tavrin.exe";
    esc(out, "\nSize: " + std::to_string(release.size) + " bytes\n" + release.digest);
    out += "}";
    return out;
}

std::uint32_t releaseNotesStreamIn(std::uintptr_t cookie, std::uint8_t* buffer, std::int32_t capacity,
                                   std::int32_t* written) {
    auto* view = reinterpret_cast<RtfStreamCookie*>(cookie);
    const std::size_t room = capacity > 0 ? static_cast<std::size_t>(capacity) : 0;
    const std::size_t count = std::min(view->remaining, room);
    if (count > 0) std::memcpy(buffer, view->data, count);
    view->data += count;
    view->remaining -= count;
    *written = static_cast<std::int32_t>(count);
    return 0;
}

}  // namespace tavrin
