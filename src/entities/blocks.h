// Blocks of the reading by entities: their definitions, kept from the
// BLOCKS section on and read-only once it ends, and their placement by
// INSERTs under a bound.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "entities/faces.h"
#include "entities/geometry.h"
#include "entities/layers.h"
#include "entities/meshes.h"

namespace trifacet::entities {

struct face_item {
    point c[4];
};

struct insert_item {
    insert_params at;
    std::string name;         // of the block, as a key
    std::int32_t target = -1;  // the block, once the table is sealed; -1: none
};

// One entity of a block, with its layer.
struct block_item {
    std::string layer;
    std::variant<face_item, mesh, insert_item> what;
};

struct block {
    point base{0, 0, 0};
    std::vector<block_item> items;
    bool yields = false;  // placing it gives at least one face somewhere
};

class block_table {
public:
    // Starts the definition of the block of this key; a later definition
    // of a name replaces an earlier one. Its items are added to the result
    // until the next call.
    block& define(const std::string& key, point base);

    // Ends the definitions for now: the INSERTs in blocks find their
    // blocks, and blocks that place no face anywhere are marked, so that
    // placing never walks through them. Placing needs this first.
    void seal();
    bool sealed() const { return sealed_; }

    // The block of a key, or -1.
    std::int32_t find(const std::string& key) const;
    const block& operator[](std::int32_t i) const { return blocks_[static_cast<std::size_t>(i)]; }
    std::size_t size() const { return blocks_.size(); }

private:
    std::vector<block> blocks_;
    std::unordered_map<std::string, std::int32_t> index_;
    bool sealed_ = true;
};

// Places blocks for the INSERTs of model space: their cells, rows outer and
// columns inner, their items in order, nested INSERTs to any depth (by a
// stack of its own, so that deep nesting needs no deep recursion). A block
// on the way to itself is cut off there. An entity on layer 0 takes the
// layer of the INSERT that places it.
class placer {
public:
    // At most max_placed faces in all (each face of a 3DFACE or mesh that an
    // INSERT places counts one, whether it is written or not); 0: no bound.
    placer(const block_table& blocks, std::uint64_t max_placed, layer_filter& layers, face_out& out)
        : blocks_(&blocks), max_placed_(max_placed), layers_(layers), out_(out) {}

    // Places from these blocks from now on.
    void use(const block_table& blocks) { blocks_ = &blocks; }
    // Placing stops, as at the bound, once *abort is true.
    void abort_when(const bool* abort) { abort_ = abort; }

    // Places the block of an INSERT of model space on this layer; false
    // when one more face than the bound would be placed (the faces before
    // it are written).
    bool place(const insert_item& insert, std::string_view layer);

    std::uint64_t placed() const { return placed_; }
    std::uint64_t max_placed() const { return max_placed_; }
    void set_placed(std::uint64_t n) { placed_ = n; }

private:
    // One more face placed; false past the bound.
    bool count() {
        if (abort_ && *abort_) return false;
        return max_placed_ == 0 || placed_ < max_placed_ ? (++placed_, true) : false;
    }

    const block_table* blocks_;
    const bool* abort_ = nullptr;
    const std::uint64_t max_placed_;
    layer_filter& layers_;
    face_out& out_;
    std::uint64_t placed_ = 0;
    std::vector<std::uint8_t> on_path_;  // per block: on the way from model space
    std::vector<point> scratch_;
};

// Layer names as an entity on layer 0 tells them.
bool is_layer_zero(std::string_view layer);

}  // namespace trifacet::entities
