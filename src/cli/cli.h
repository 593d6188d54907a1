// The command line's own texts: the usage screen, the help, the licence
// line, the table of --info and the summary line of --verbose.
#pragma once

#include <cstdio>

#include "trifacet/trifacet.h"

namespace trifacet::cli {

extern const char usage[];
extern const char help[];
extern const char licence[];

// One row per layer in the order first met: its name, the layer number it
// selects, the faces read, the triangles they give and their extent; then
// the layers beyond those listed, if any, and the total.
void print_table(const summary& s, std::FILE* out);

// triangles written (or, for a survey, given), faces dropped by the corner
// tests, warnings, layers and seconds, on one line.
void print_summary(const result& r, const summary& s, bool written, double seconds, std::FILE* out);

}  // namespace trifacet::cli
