// Decoding names: UTF-8, code pages, \U+ and \M+ escapes; trimming and
// case folding into keys.
#include "entities/text.h"

#include <algorithm>
#include <cstdint>

namespace trifacet::entities {

namespace {

// Bytes that decode to nothing: beyond every code point, so that they equal
// only themselves.
constexpr char32_t raw_byte = 0x110000;

// Shared by trim_blanks, which works on bytes, and key_of, which works on decoded characters, so
// that both ways to a key trim the same set.
bool blank(char32_t c) { return c == ' ' || c == '\t' || c == '\r'; }

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// The four hex digits at s[at, at + 4), or -1.
long hex4(std::string_view s, std::size_t at) {
    if (s.size() < at + 4) return -1;
    long v = 0;
    for (std::size_t i = at; i < at + 4; ++i) {
        const int d = hex_value(s[i]);
        if (d < 0) return -1;
        v = v * 16 + d;
    }
    return v;
}

// One valid UTF-8 sequence at s[i]: its code point and length, or length 0.
std::size_t utf8_at(std::string_view s, std::size_t i, char32_t& c) {
    // Widened through unsigned char, because a plain char may be signed and the masks below would
    // then see negative values.
    const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned b0 = b(i);
    std::size_t n;
    char32_t min;
    if (b0 < 0x80) {
        c = b0;
        return 1;
    } else if ((b0 & 0xe0) == 0xc0) {
        n = 2, c = b0 & 0x1f, min = 0x80;
    } else if ((b0 & 0xf0) == 0xe0) {
        n = 3, c = b0 & 0x0f, min = 0x800;
    } else if ((b0 & 0xf8) == 0xf0) {
        n = 4, c = b0 & 0x07, min = 0x10000;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the name is invalid; checked before the loop reads the
    // bytes that follow.
    if (i + n > s.size()) return 0;
    for (std::size_t k = 1; k < n; ++k) {
        if ((b(i + k) & 0xc0) != 0x80) return 0;
        c = c << 6 | (b(i + k) & 0x3f);
    }
    // min refuses overlong forms: C0 80 gives 0, below 0x80. Surrogates and values past 0x10ffff
    // are refused as well, so a valid result stays below raw_byte. On failure c may hold a partial
    // value, so callers must test the length first.
    if (c < min || c > 0x10ffff || (c >= 0xd800 && c <= 0xdfff)) return 0;
    return n;
}

bool valid_utf8(std::string_view s) {
    char32_t c;
    for (std::size_t i = 0; i < s.size();) {
        const std::size_t n = utf8_at(s, i, c);
        if (n == 0) return false;
        i += n;
    }
    return true;
}

// The character of a double-byte page's pair, or 0.
char32_t pair_of(const code_page_entry& page, unsigned lead, unsigned trail) {
    const double_byte_page& p = *page.pairs;
    if (lead < p.lead_lo || lead > p.lead_hi || trail < p.trail_lo || trail > p.trail_hi) return 0;
    const unsigned width = p.trail_hi - p.trail_lo + 1u;
    // The table holds one row of width characters per lead byte. With trails from 0x40 to 0x7f,
    // for example, width is 64, and the second lead's trail 0x41 is at 1 * 64 + 1 = 65.
    return p.pairs[(lead - p.lead_lo) * width + (trail - p.trail_lo)];
}

void put_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xc0 | c >> 6);
        out += static_cast<char>(0x80 | (c & 0x3f));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xe0 | c >> 12);
        out += static_cast<char>(0x80 | (c >> 6 & 0x3f));
        out += static_cast<char>(0x80 | (c & 0x3f));
    } else {
        // Up to raw_byte + 0xff, in the same pattern.
        out += static_cast<char>(0xf0 | c >> 18);
        out += static_cast<char>(0x80 | (c >> 12 & 0x3f));
        out += static_cast<char>(0x80 | (c >> 6 & 0x3f));
        out += static_cast<char>(0x80 | (c & 0x3f));
    }
}

// The characters of a name, escapes decoded where escapes is set.
std::u32string decode(std::string_view s, bool utf8, const code_page_entry* page, bool escapes) {
    std::u32string out;
    // Each round below adds one character and uses up at least one byte, so this is enough room.
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        const auto b = static_cast<unsigned char>(s[i]);
        // Seven bytes are the shortest escape, \U+ and four digits, so the looks at i + 1 to i + 3
        // stay inside s. An escape that fails to decode falls through, and its backslash is kept
        // as an ordinary character.
        if (b == '\\' && escapes && s.size() >= i + 7 && s[i + 2] == '+') {
            if (s[i + 1] == 'U') {
                const long v = hex4(s, i + 3);
                if (v >= 0) {
                    char32_t c = static_cast<char32_t>(v);
                    i += 7;
                    // A surrogate pair, as two escapes, is one character.
                    if (c >= 0xd800 && c <= 0xdbff && s.size() >= i + 7 && s.substr(i, 3) == "\\U+") {
                        const long low = hex4(s, i + 3);
                        if (low >= 0xdc00 && low <= 0xdfff) {
                            // For example \U+D83D\U+DE00: 0x10000 + (0x3d << 10) + 0x200 =
                            // 0x1f600.
                            c = 0x10000 + ((c - 0xd800) << 10) + static_cast<char32_t>(low - 0xdc00);
                            i += 7;
                        }
                    }
                    out += c;
                    continue;
                }
            } else if (s[i + 1] == 'M' && s.size() >= i + 8 && s[i + 3] >= '1' && s[i + 3] <= '5') {
                const long v = hex4(s, i + 4);
                const code_page_entry& p = escape_pages[s[i + 3] - '0'];
                const char32_t c = v >= 0 ? pair_of(p, static_cast<unsigned>(v >> 8), static_cast<unsigned>(v & 0xff)) : 0;
                if (c != 0) {
                    out += c;
                    i += 8;
                    continue;
                }
            }
        }
        if (b < 0x80) {
            out += b;
            ++i;
        } else if (utf8) {
            char32_t c;
            const std::size_t n = utf8_at(s, i, c);
            out += n ? c : raw_byte + b;
            // After a bad sequence one byte is passed over, so that a good character right behind
            // it is still read: E2 41 gives a raw E2, then A.
            i += n ? n : 1;
        } else {
            const std::uint16_t c = page->high[b - 0x80];
            // In high, 0xffff marks a lead byte and 0 a byte without a character. Lead and trail
            // are used up together, so a trail byte equal to a backslash does not start an escape.
            // Where the pair has no character, the lead alone becomes a raw byte and the next byte
            // is read by itself.
            if (c == 0xffff && i + 1 < s.size()) {
                const char32_t p = pair_of(*page, b, static_cast<unsigned char>(s[i + 1]));
                if (p != 0) {
                    out += p;
                    i += 2;
                    continue;
                }
            }
            out += c != 0 && c != 0xffff ? char32_t{c} : raw_byte + b;
            ++i;
        }
    }
    return out;
}

// Trimmed, folded, in UTF-8.
std::string key_of(const std::u32string& text) {
    std::size_t b = 0, e = text.size();
    while (b < e && blank(text[b])) ++b;
    while (e > b && blank(text[e - 1])) --e;
    std::string out;
    out.reserve(e - b);
    for (std::size_t i = b; i < e; ++i) put_utf8(out, fold_case(text[i]));
    return out;
}

// The usual name: ASCII without escapes.
bool plain_ascii(std::string_view s) {
    for (const char c : s)
        if (static_cast<unsigned char>(c) >= 0x80 || c == '\\') return false;
    return true;
}

// Must give what key_of gives for the same plain name, or equal names would get different keys.
std::string ascii_key(std::string_view s) {
    std::string out(trim_blanks(s));
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// Looked up once and kept. decode uses its page unchecked, so the table must keep an entry for
// this name.
const code_page_entry* ansi_1252() {
    static const code_page_entry* const page = find_code_page("ANSI_1252");
    return page;
}

}  // namespace

// The result is a view into the caller's characters, valid as long as they are.
std::string_view trim_blanks(std::string_view s) {
    while (!s.empty() && blank(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && blank(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return s;
}

char32_t fold_case(char32_t c) {
    if (c < 0x80) return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c;
    const fold_pair* const end = case_folding + case_folding_size;
    // A binary search, so case_folding must stay sorted by from; a character without an entry
    // folds to itself.
    const fold_pair* const it =
        std::lower_bound(case_folding, end, c, [](const fold_pair& p, char32_t v) { return p.from < v; });
    return it != end && it->from == c ? char32_t{it->to} : c;
}

// The result points into code_pages, or is null for an unknown name. Just the name asked for is
// folded, so table names must be in lower case with underscores: ANSI-1252 finds ansi_1252.
const code_page_entry* find_code_page(std::string_view name) {
    name = trim_blanks(name);
    for (std::size_t i = 0; i < code_pages_size; ++i) {
        const std::string_view n = code_pages[i].name;
        if (n.size() != name.size()) continue;
        bool same = true;
        for (std::size_t k = 0; k < n.size() && same; ++k) {
            char c = name[k];
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
            if (c == '-') c = '_';
            same = c == n[k];
        }
        if (same) return &code_pages[i];
    }
    return nullptr;
}

text_encoding text_encoding::from_header(std::string_view acadver, std::string_view code_page) {
    text_encoding t;
    acadver = trim_blanks(acadver);
    code_page = trim_blanks(code_page);
    long version = -1;
    if (acadver.size() > 2 && (acadver.substr(0, 2) == "AC" || acadver.substr(0, 2) == "ac")) {
        version = 0;
        for (const char c : acadver.substr(2)) {
            // The bound stops a long run of digits before version can overflow; such a version
            // counts as unreadable, like one with a character that is no digit.
            if (c < '0' || c > '9' || version > 100000) {
                version = -1;
                break;
            }
            version = version * 10 + (c - '0');
        }
    }
    const code_page_entry* const page = find_code_page(code_page);
    // AC1021 gives 1021, and from there on the code page is ignored. An older version uses its
    // page, or ANSI_1252 if that is unknown; a known page will do without a version. With neither,
    // t stays as constructed.
    if (version >= 1021) {
        t.kind_ = kind::utf8;
    } else if (version >= 0 || page) {
        t.kind_ = kind::page;
        t.page_ = page ? page : ansi_1252();
    }
    return t;
}

std::string text_encoding::key(std::string_view name) const {
    if (plain_ascii(name)) return ascii_key(name);
    switch (kind_) {
        case kind::utf8: return key_of(decode(name, true, nullptr, true));
        case kind::page: return key_of(decode(name, false, page_, true));
        case kind::guess: break;
    }
    // The name is judged as a whole: one invalid sequence makes all of it ANSI_1252. So C3 A9 and
    // a lone E9 both give the key of U+00E9.
    const bool utf8 = valid_utf8(name);
    return key_of(decode(name, utf8, utf8 ? nullptr : ansi_1252(), true));
}

// Unlike key, this keeps blanks and case.
std::string text_encoding::text(std::string_view name) const {
    if (plain_ascii(name)) return std::string(name);
    std::u32string decoded;
    switch (kind_) {
        case kind::utf8: decoded = decode(name, true, nullptr, true); break;
        case kind::page: decoded = decode(name, false, page_, true); break;
        case kind::guess: {
            const bool utf8 = valid_utf8(name);
            decoded = decode(name, utf8, utf8 ? nullptr : ansi_1252(), true);
            break;
        }
    }
    std::string out;
    out.reserve(decoded.size());
    // Raw bytes become the replacement character here, so names with different keys can have the
    // same text; compare names by key.
    for (const char32_t c : decoded) put_utf8(out, c >= raw_byte ? char32_t{0xfffd} : c);
    return out;
}

std::string utf8_key(std::string_view text) {
    if (plain_ascii(text)) return ascii_key(text);
    return key_of(decode(text, true, nullptr, false));
}

}  // namespace trifacet::entities
