// The command line of trifacet-view: its options, its help and its version.
#pragma once

#include <string>

#include "picture.h"

namespace trifacet_view {

struct options {
    view w = view::iso;
    up_axis up = up_axis::z;
    int width = 800, height = 600;
    std::string input, picture;
    bool png = false;  // else SVG
};

// The options of argv, or the help, the version, the usage screen or a
// message on a fault, each ending the program.
options parse_command_line(int argc, char** argv);

}  // namespace trifacet_view
