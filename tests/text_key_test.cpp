// Names as keys: decoded by the drawing's encoding, escapes, trimming and
// simple case folding.
#include <gtest/gtest.h>

#include <string>

#include "entities/text.h"

namespace {

using trifacet::entities::text_encoding;
using trifacet::entities::utf8_key;

struct key_case {
    const char* acadver;    // "": not given
    const char* code_page;  // "": not given
    std::string name;       // as the drawing writes it
    std::string key;        // what it compares as: utf8_key of this
};

TEST(TextKey, DecodedAsTheHeaderSays) {
    const key_case cases[] = {
        // ANSI_1252 before AC1021: 0xFC is ü, and 0xDC Ü folds to it.
        {"AC1009", "ANSI_1252", "T\xfcren", "türen"},
        {"AC1015", "ansi_1252", " T\xdcREN \r", "türen"},
        // Without a code page, or with one that is not known: ANSI_1252.
        {"AC1015", "", "T\xfcren", "türen"},
        {"AC1015", "EBCDIC", "T\xfcren", "türen"},
        // Other pages, by the same name with '-' or '_'.
        {"AC1015", "ANSI_1251", "\xd1\xf2\xe5\xed\xfb", "стены"},
        {"AC1015", "ANSI_1250", "\x8a\xed\xf8ka", "šířka"},
        {"AC1009", "DOS850", "T\x81ren", "türen"},
        {"AC1009", "iso8859-7", "\xd3\xf4\xe5\xe3\xfc", "στεγό"},
        {"AC1015", "ANSI_874", "\xa1\xa2", "กข"},
        // From AC1021 on, UTF-8 whatever the code page says.
        {"AC1021", "ANSI_1252", "Türen", "türen"},
        {"AC1032", "", "TÜREN", "türen"},
        // \U+XXXX in any of them, hex digits of either case; a surrogate
        // pair as two escapes is one character.
        {"AC1015", "ANSI_1252", "\\U+03A9mega", "ωmega"},
        {"AC1032", "", "\\U+03a9MEGA", "ωmega"},
        {"AC1015", "ANSI_1252", "\\U+D83D\\U+DE00", "\xf0\x9f\x98\x80"},
        // Not an escape: kept as it is.
        {"AC1015", "ANSI_1252", "\\U+03G9", "\\u+03g9"},
        {"AC1015", "ANSI_1252", "\\U03A9", "\\u03a9"},
        // \M+nXXXX: a double-byte character of code page n.
        {"AC1015", "ANSI_1252", "\\M+1907D", "図"},
        {"AC1015", "ANSI_1252", "\\M+5B2E3", "层"},
        {"AC1015", "ANSI_1252", "\\M+2B9CF", "圖"},
        {"AC1015", "ANSI_1252", "\\M+3B5B5", "도"},
        {"AC1015", "ANSI_1252", "\\M+48861", "가"},
        {"AC1015", "ANSI_1252", "\\M+6B6B9", "\\m+6b6b9"},
        // Double-byte pages: pairs, single bytes, and a trail byte that is
        // a backslash.
        {"AC1015", "ANSI_932", "\x90\x7d\x96\xca", "図面"},
        {"AC1015", "ANSI_932", "\xb1\xb2", "ｱｲ"},
        {"AC1015", "ANSI_932", "\x95\x5cU+0041", "表u+0041"},
        {"AC1015", "ANSI_936", "\xcd\xbc\xb2\xe3", "图层"},
        {"AC1015", "ANSI_949", "\xb5\xb5\xb8\xe9", "도면"},
        {"AC1015", "BIG5", "\xb9\xcf\xbc\x68", "圖層"},
        // Simple folding: final sigma, capital sharp s, Cherokee (which
        // folds to its capitals); no full folding (ß stays).
        {"AC1032", "", "ΣΟΦΊΑ ς", "σοφία σ"},
        {"AC1032", "", "ẞ Straße", "ß straße"},
        {"AC1032", "", "ꮳꮃꭹ", "ᏣᎳᎩ"},
        // No version: valid UTF-8 is UTF-8, anything else ANSI_1252.
        {"", "", "Türen", "türen"},
        {"", "", "T\xfcren", "türen"},
    };
    for (const key_case& c : cases) {
        const text_encoding t = text_encoding::from_header(c.acadver, c.code_page);
        EXPECT_EQ(t.key(c.name), utf8_key(c.key)) << c.acadver << " " << c.code_page << " " << c.name;
    }
}

TEST(TextKey, BytesThatDecodeToNothingEqualOnlyThemselves) {
    const text_encoding utf8 = text_encoding::from_header("AC1032", "");
    // Invalid UTF-8: each byte stands for itself.
    EXPECT_EQ(utf8.key("a\xff"), utf8.key("A\xff"));
    EXPECT_NE(utf8.key("a\xff"), utf8.key("a\xfe"));
    EXPECT_NE(utf8.key("a\xff"), utf8_key("aÿ"));
    EXPECT_NE(utf8.key("\xc3"), utf8.key("\xc3\xbc"));
    // Overlong forms and surrogates are no characters either.
    EXPECT_NE(utf8.key("\xc0\xae"), utf8_key("."));
    EXPECT_NE(utf8.key("\xed\xa0\x80"), utf8.key("\\U+D800"));
    // A byte that the code page leaves undefined (0x81 in ANSI_1252).
    const text_encoding ansi = text_encoding::from_header("AC1015", "ANSI_1252");
    EXPECT_EQ(ansi.key("x\x81"), utf8.key("X\x81"));
    EXPECT_NE(ansi.key("x\x81"), ansi.key("x\x8d"));
    // The command line's invalid bytes compare as the drawing's do.
    EXPECT_EQ(utf8_key("a\xff"), utf8.key("a\xff"));
}

TEST(TextKey, ArgumentsAreUtf8WithoutEscapes) {
    EXPECT_EQ(utf8_key("  TÜREN\t"), utf8_key("türen"));
    EXPECT_EQ(utf8_key("Walls"), "walls");
    EXPECT_NE(utf8_key("\\U+03A9"), utf8_key("Ω"));
    EXPECT_EQ(utf8_key(""), "");
    EXPECT_EQ(utf8_key(" \r"), "");
}

}  // namespace
