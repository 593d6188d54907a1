// The table of --info and the summary line of --verbose.
#include <cstdint>
#include <string>
#include <vector>

#include "cli/cli.h"

namespace trifacet::cli {

namespace {

// Turns the figures of a survey or a run into aligned text. print_table first builds the rows as
// strings, the header among them, then measures each column, and only then prints, because a width
// is known only after the last row. print_summary stands apart and formats its one line directly.
std::string number(std::uint64_t n) { return std::to_string(n); }

std::string coordinate(double v) {
    // Large enough for the longest finite double: a sign, 309 digits, the point, four decimals and
    // the end come to 316.
    char text[400];
    std::snprintf(text, sizeof text, "%.4f", v);
    return text;
}

// A row: its cells, and whether the first is left-aligned text.
using row = std::vector<std::string>;

row row_of(const std::string& name, const std::string& layer_number, const layer_summary& l) {
    row r{name.empty() ? "\"\"" : name, layer_number, number(l.faces), number(l.triangles)};
    // The minima, then the maxima, in the order of the header. Without triangles there is no
    // extent to show, so dashes stand in.
    for (const double* extent : {l.min, l.max})
        for (int i = 0; i < 3; ++i) r.push_back(l.triangles ? coordinate(extent[i]) : "-");
    return r;
}

}  // namespace

void print_table(const summary& s, std::FILE* out) {
    // Ten headings, matching the four cells and six extents of row_of. The width vector is sized
    // from this row, so a new column has to be added in both places.
    std::vector<row> rows{{"layer", "number", "faces", "triangles", "min x", "min y", "min z", "max x", "max y", "max z"}};
    for (const layer_summary& l : s.layers) rows.push_back(row_of(l.name, std::to_string(l.number), l));
    if (s.more) rows.push_back(row_of("(other layers)", "", s.others));
    rows.push_back(row_of("total", "", s.total));
    std::vector<std::size_t> width(rows[0].size(), 0);
    for (const row& r : rows)
        for (std::size_t c = 0; c < r.size(); ++c) width[c] = r[c].size() > width[c] ? r[c].size() : width[c];
    for (const row& r : rows) {
        std::string line;
        for (std::size_t c = 0; c < r.size(); ++c) {
            // Cannot be negative, since the width is the column's longest cell: "16" under
            // "triangles" gets seven blanks.
            const std::string pad(width[c] - r[c].size(), ' ');
            if (c > 0) line += "  ";
            // The names to the left, the numbers to the right.
            line += c == 0 ? r[c] + (c + 1 < r.size() ? pad : "") : pad + r[c];
        }
        std::fprintf(out, "%s\n", line.c_str());
    }
}

void print_summary(const result& r, const summary& s, bool written, double seconds, std::FILE* out) {
    auto counted = [](std::uint64_t n, const char* one, const char* many) {
        return std::to_string(n) + " " + (n == 1 ? one : many);
    };
    const std::string layers = (s.more ? "more than " : "") + counted(s.layers.size(), "layer", "layers");
    // The strings made in the argument list live until the call ends, so their c_str() pointers
    // hold.
    std::fprintf(out, "trifacet: %s%s, %s dropped by the corner tests, %s, %s, %.3f s\n",
                 counted(r.triangles, "triangle", "triangles").c_str(), written ? " written" : "",
                 counted(s.total.dropped, "face", "faces").c_str(), counted(r.warnings, "warning", "warnings").c_str(),
                 layers.c_str(), seconds);
}

}  // namespace trifacet::cli
