// The layers chosen by name or number, and whether an entity's layer is
// one of them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "entities/text.h"

namespace trifacet::entities {

class layer_filter {
public:
    // Names as UTF-8 (none: any name), and the number that a layer's name
    // begins with, as the line scanner reads it (-1: any).
    layer_filter(const std::vector<std::string>& names, std::int16_t number);

    // Whether layers matter at all.
    bool active() const { return active_; }

    // The drawing's encoding, once its header is read.
    void set_encoding(const text_encoding& encoding);

    // Whether the layer of this name (as the drawing writes it) is chosen.
    bool selected(std::string_view layer) {
        if (!active_) return true;
        if (layer == last_layer_) return last_selected_;
        return select(layer);
    }

private:
    bool select(std::string_view layer);

    bool active_;
    std::vector<std::string> keys_;
    std::int16_t number_;
    text_encoding encoding_;
    std::string last_layer_ = "\n";  // no layer is named so
    bool last_selected_ = false;
};

}  // namespace trifacet::entities
