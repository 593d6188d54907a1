// The words and numbers of the text formats.
#include "text.h"

#include <charconv>
#include <cstdlib>
#include <string>
#include <system_error>

namespace trifacet_view {

// The copy into a std::string supplies the terminating null that strtod needs, as [p, e) may be
// followed by more text.
void out_of_range(const char* p, const char* e, double& v) { v = std::strtod(std::string(p, e).c_str(), nullptr); }

namespace {

bool blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v'; }

}  // namespace

// Cuts the word off the front of rest, so repeated calls walk a line; word points into the same
// characters and owns nothing.
bool next_word(std::string_view& rest, std::string_view& word) {
    std::size_t i = 0;
    while (i < rest.size() && blank(rest[i])) ++i;
    std::size_t j = i;
    while (j < rest.size() && !blank(rest[j])) ++j;
    word = rest.substr(i, j - i);
    rest.remove_prefix(j);
    return !word.empty();
}

bool next_corner(std::string_view& rest, vec& v) {
    std::string_view word;
    // Stops at the first bad word, by which time rest has moved past it and earlier coordinates of
    // v are already overwritten.
    for (double* c : {&v.x, &v.y, &v.z})
        if (!next_word(rest, word) || !to_number(word, *c)) return false;
    return true;
}

bool to_number(std::string_view word, double& v) {
    const char* const e = word.data() + word.size();
    return parse_number(word.data(), e, v) == e;
}

bool to_integer(std::string_view word, std::int64_t& v) {
    const char* p = word.data();
    const char* const e = p + word.size();
    if (p != e && *p == '+') ++p;
    const auto r = std::from_chars(p, e, v);
    // The whole word must be used: "12x" stops at the x and fails, as does a value beyond 64 bits.
    return r.ec == std::errc{} && r.ptr == e && p != e;
}

std::string quoted(std::string_view word) {
    // Control bytes written as \xHH, a long word cut, so that a message
    // stays one short line.
    constexpr std::size_t longest = 40;
    std::string q = "\"";
    for (std::size_t i = 0; i < word.size() && i < longest; ++i) {
        // Unsigned, so that bytes from 0x80 up don't compare as below 0x20 and pass through
        // unchanged.
        const auto c = static_cast<unsigned char>(word[i]);
        if (c < 0x20 || c == 0x7f) {
            const char hex[] = "0123456789abcdef";
            q += "\\x";
            // High half first: byte 0x1b gives hex[1] and hex[11], so \x1b.
            q += hex[c >> 4];
            q += hex[c & 15];
        } else {
            q += static_cast<char>(c);
        }
    }
    q += word.size() > longest ? "...\"" : "\"";
    return q;
}

bool same_word(std::string_view word, std::string_view lower) {
    if (word.size() != lower.size()) return false;
    for (std::size_t i = 0; i < word.size(); ++i) {
        const char c = word[i];
        // Folds only A to Z of word, whatever the locale; a capital in lower never matches.
        if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) != lower[i]) return false;
    }
    return true;
}

}  // namespace trifacet_view
