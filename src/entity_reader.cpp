// Reading by entities on one thread: the drawing's form, then its pairs
// through the entity machine.
#include "entity_reader.h"

#include <string>

#include "entities/groups.h"
#include "entities/machine.h"
#include "entities/text.h"

namespace trifacet {

// Escapes such as \U+00C4 in the given name stay as typed, while a drawing's own names are
// compared decoded.
std::string layer_key(std::string_view name) { return entities::utf8_key(name); }

// Calls in.start() itself; a caller that has already done so passes the form to the other overload
// instead.
entity_outcome convert_entities(group_reader& in, const entity_options& options, raw_writer& raw_out_file) {
    return convert_entities(in, in.start(), options, raw_out_file);
}

// The form is tested once here and fixes the machine's group type at compile time, so text and
// binary each get their own instantiation.
entity_outcome convert_entities(group_reader& in, group_reader::format form, const entity_options& options,
                                raw_writer& raw_out_file) {
    switch (form) {
        case group_reader::format::text:
            return entities::machine<entities::text_groups>(options, raw_out_file).run({in});
        case group_reader::format::binary:
            return entities::machine<entities::binary_groups>(options, raw_out_file).run({in});
        // No machine runs, so no face reaches the writer or the receiver.
        case group_reader::format::broken_binary:
            break;
    }
    entity_outcome broken;
    broken.result = entity_outcome::status::broken_binary;
    // Only the offset locates this failure; line keeps its 0.
    broken.offset = in.code_offset();
    return broken;
}

}  // namespace trifacet
