// The text of names in a drawing: decoded to Unicode as its header says,
// and the keys by which names compare.
#pragma once

#include <string>
#include <string_view>

#include "entities/text_tables.h"

namespace trifacet::entities {

// How a drawing's text is encoded: UTF-8 from AutoCAD 2007 ($ACADVER
// AC1021) on, the code page of $DWGCODEPAGE before it. In any of them
// \U+XXXX is the character XXXX (hex), and \M+nXXXX the double-byte
// character XXXX of the code page n (1: 932, 2: 950, 3: 949, 4: Johab,
// 5: 936).
class text_encoding {
public:
    // A drawing whose header names no version: a name that is valid UTF-8
    // is read as UTF-8, any other as ANSI_1252.
    text_encoding() = default;

    // From the values of $ACADVER and $DWGCODEPAGE (empty: not given). A
    // drawing before AutoCAD 2007 without a code page, or with one that is
    // not known, is read as ANSI_1252.
    static text_encoding from_header(std::string_view acadver, std::string_view code_page);

    // The key of a name: decoded, trimmed of blanks, tabs and CRs, and
    // simply case folded, in UTF-8. A byte that decodes to nothing stands
    // for itself: it equals only the same byte.
    std::string key(std::string_view name) const;
    // A name as it reads, decoded to UTF-8 (neither trimmed nor folded); a
    // byte that decodes to nothing becomes U+FFFD.
    std::string text(std::string_view name) const;

    bool utf8() const { return kind_ == kind::utf8; }
    // The code page, where one is used (nullptr otherwise).
    const code_page_entry* page() const { return page_; }

private:
    enum class kind { guess, utf8, page };
    kind kind_ = kind::guess;
    const code_page_entry* page_ = nullptr;
};

// The key of a UTF-8 text, such as a name given on the command line: the
// same as key() of a drawing in UTF-8, escapes left as they are.
std::string utf8_key(std::string_view text);

// The code page that $DWGCODEPAGE names (case and '-' or '_' aside), or
// nullptr.
const code_page_entry* find_code_page(std::string_view name);

// Unicode simple case folding of one code point.
char32_t fold_case(char32_t c);

// Without blanks, tabs and CRs around it.
std::string_view trim_blanks(std::string_view s);

}  // namespace trifacet::entities
