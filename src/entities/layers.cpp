// Choosing layers: by the keys of their names and by their leading number.
#include "entities/layers.h"

#include <algorithm>

#include "face.h"

namespace trifacet::entities {

// Decides whether a layer is chosen, requiring both the number and the name to match where each is
// given, and remembers the last answer for runs of entities on one layer.
layer_filter::layer_filter(const std::vector<std::string>& names, std::int16_t number)
    : active_(!names.empty() || number != -1), number_(number) {
    for (const std::string& n : names) keys_.push_back(utf8_key(n));
}

void layer_filter::set_encoding(const text_encoding& encoding) {
    encoding_ = encoding;
    // Forgets the remembered answer, which was reached with the previous encoding's keys.
    last_layer_.assign(1, '\n');
}

bool layer_filter::select(std::string_view layer) {
    last_layer_.assign(layer);
    bool ok = number_ == -1 || parse_int16(layer.data(), layer.data() + layer.size()) == number_;
    if (ok && !keys_.empty()) ok = std::find(keys_.begin(), keys_.end(), encoding_.key(layer)) != keys_.end();
    last_selected_ = ok;
    return ok;
}

}  // namespace trifacet::entities
