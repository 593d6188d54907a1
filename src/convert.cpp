// The conversion loop: every line of the input, every face, in one pass.
#include "face.h"
#include "face_sink.h"

namespace trifacet {

void convert(line_reader& dxf_in_file, std::int16_t layer, raw_writer& raw_out_file, std::FILE* messages) {
    raw_face_sink sink{raw_out_file};
    convert_lines(dxf_in_file, layer, sink, messages);
}

}  // namespace trifacet
