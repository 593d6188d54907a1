// The command line's texts: the usage screen of old, and the help.
#include "cli/cli.h"

namespace trifacet::cli {

// Holds the fixed texts of the command line as constant character arrays, with no code that runs.
// Including cli.h is needed for linking: a const array at namespace scope is private to its source
// file unless an extern declaration comes first. Adjacent literals are joined into one string with
// nothing between them, so each line of a text has to carry its own \n.
const char usage[] =
    "\nTRIFACET Version 1.0, adapted from an earlier DXF face converter, with thanks to its author\n"
    "Converts 3dFaces in DXF files to RAW files of X,Y,Z points.\n"
    "Extracts by Layers (if desired)\n"
    "Layer extraction and further code added by two contributors\n"
    "Changed to output RAW triangles by a later contributor\n\n"
    "Usage: trifacet file.dxf file.raw [Layer Number]\n\n"
    "Where:\n"
    "       file.dxf = name of dxf file with extension\n"
    "       file.raw = name of RAW file with extension\n"
    "       [Layer #]= Layer to be converted.  Must be specified,\n"
    " Typical: TRIFACET art.dxf art.raw -1\n"
    "       convert art.dxf to art.raw all layers\n";

// Written by hand, so a change to an option, a default or an exit status has to be repeated here.
// On the layer number, modulo 65536 means that 65548 selects layer 12, as 12 does, and that 65535
// is the same as -1 in 16 bits and so stands for every layer. Quotes inside the text need a
// backslash, and the line breaks are those the reader sees in the terminal.
const char help[] =
    "Usage: trifacet [options] file.dxf file.raw [layer]\n"
    "       trifacet --info [options] file.dxf [layer]\n"
    "\n"
    "Converts the 3D faces of a DXF drawing into a RAW triangle file: three\n"
    "\"X Y Z\" lines and an empty line per triangle, four decimals, CR LF.\n"
    "file.raw is created or emptied; one that is the input itself, or an\n"
    "existing drawing, is refused. /dev/stdin and /dev/stdout work.\n"
    "\n"
    "Options, anywhere on the line (a word \"--\" ends them):\n"
    "  --entities    read whole entities, as today's CAD programs write them:\n"
    "                faces with their groups in any order, polyface and polygon\n"
    "                meshes, and the blocks that INSERTs place (model space)\n"
    "  --layer NAME  convert only the layer of this name, without regard to\n"
    "                case; implies --entities; may be given more than once\n"
    "  --info        list the layers instead: for each, the faces, the\n"
    "                triangles and their extent; then the total\n"
    "  --verbose     after the run, a line on standard error: triangles,\n"
    "                faces dropped, warnings, layers, seconds\n"
    "  -h, --help    this text (-h as the first word only)\n"
    "  --version     the version and the licence\n"
    "\n"
    "layer: convert only the faces of this layer number, the number that a\n"
    "layer's name begins with (12ABC is layer 12, WALLS is layer 0), taken\n"
    "modulo 65536; none, or -1: every layer.\n"
    "\n"
    "Environment:\n"
    "  TRIFACET_THREADS=N    threads of the default reading, 1 to 256; every\n"
    "                        CPU without it; the result is the same\n"
    "  TRIFACET_CHUNK=BYTES  the piece of input a thread takes, for tests\n"
    "\n"
    "Exit status: 0 done; 1 too few arguments or a bad option (the usage\n"
    "screen), or a file that cannot be opened, read or written, a broken\n"
    "drawing, or too little memory (a message says which); 255 the input\n"
    "could not be closed.\n"
    "\n"
    "Examples:\n"
    "  trifacet house.dxf house.raw              every face of every layer\n"
    "  trifacet house.dxf roof.raw 1             the faces of layer 1\n"
    "  trifacet --entities model.dxf model.raw   a drawing of today\n"
    "  trifacet model.dxf legs.raw --layer legs  one layer by its name\n"
    "  trifacet --info model.dxf                 the layers of a drawing\n"
    "  gzip -dc big.dxf.gz | trifacet /dev/stdin big.raw\n"
    "\n"
    "See trifacet(1).\n";

// Unlike the usage and help texts, this one has no line end of its own, so the code that prints it
// has to supply one.
const char licence[] = "Copyright 2026 the trifacet developers. MIT licence: free to use, change and share; no warranty.";

}  // namespace trifacet::cli
