// What marks a file as a DXF drawing.
#include "drawing.h"

#include <cstring>
#include <string_view>

namespace trifacet {

// Recognises a drawing by its first bytes alone: the binary sentinel is tried first, then the text
// is searched line by line for a telling word.
bool is_binary_dxf(const char* head, std::size_t n) {
    static constexpr std::string_view sentinel = "AutoCAD Binary DXF";
    return n >= sentinel.size() && std::memcmp(head, sentinel.data(), sentinel.size()) == 0;
}

bool looks_like_drawing(const char* head, std::size_t n, bool whole) {
    if (is_binary_dxf(head, n)) return true;
    const std::string_view text(head, n < drawing_head ? n : drawing_head);
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t lf = text.find('\n', at);
        // The last piece is a whole line only where the file ends.
        const bool complete = lf != std::string_view::npos || whole;
        std::string_view line = text.substr(at, lf == std::string_view::npos ? std::string_view::npos : lf - at);
        at = lf == std::string_view::npos ? text.size() : lf + 1;
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
        // Tested without regard to completeness, since a prefix is enough even on a line cut
        // short.
        if (line.substr(0, 6) == "3DFACE") return true;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        // A cut line might go on, as SECTION could be the start of SECTIONS, so it counts only
        // when complete.
        if (complete && line == "SECTION") return true;
    }
    return false;
}

}  // namespace trifacet
