// The conversion loop: every line of the input, every face, in one pass.
#include "face.h"
#include "face_scanner.h"

namespace trifacet {

void convert(line_reader& dxf_in_file, std::int16_t layer, raw_writer& raw_out_file, std::FILE* messages) {
    face_scanner scanner(dxf_in_file);
    face f{};
    while (dxf_in_file.next()) {
        // The face start test first, inline: most lines start no face.
        if (face_scanner::starts_face(dxf_in_file) && read_face(scanner, layer, f, messages) && reduce_face(f)) {
            write_face(f, raw_out_file);
            // Nothing more reaches the file after a failed write: reading on
            // would only cost time.
            if (raw_out_file.failed()) return;
        }
    }
}

}  // namespace trifacet
