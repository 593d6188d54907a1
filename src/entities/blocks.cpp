// Block definitions, and their placement by a stack of cells.
#include "entities/blocks.h"

namespace trifacet::entities {

// Stores block definitions in a table and expands INSERTs into faces by walking those definitions.
// Definitions are filled in first; sealing then resolves nested INSERT names to indices and marks
// the blocks that lead to a face. Placement relies on both, and keeps one stack frame per open
// INSERT, holding its grid cell, its next item and its composed map. Faces and meshes pass the
// shared bound and the layer filter on their way to the output.
bool is_layer_zero(std::string_view layer) { return trim_blanks(layer) == "0"; }

block& block_table::define(const std::string& key, point base) {
    sealed_ = false;
    // A repeated key keeps its index, so a redefinition reuses the slot and the emplaced size is
    // ignored.
    const auto [it, added] = index_.try_emplace(key, static_cast<std::int32_t>(blocks_.size()));
    if (added) blocks_.emplace_back();
    block& b = blocks_[static_cast<std::size_t>(it->second)];
    // Empties the slot, so items of an earlier definition don't mix with the new ones.
    b = block{};
    b.base = base;
    return b;
}

std::int32_t block_table::find(const std::string& key) const {
    const auto it = index_.find(key);
    return it == index_.end() ? -1 : it->second;
}

void block_table::seal() {
    if (sealed_) return;
    sealed_ = true;
    // Who inserts whom, and which blocks hold faces themselves; then the
    // blocks that lead to those, backwards.
    std::vector<std::vector<std::int32_t>> inserted_by(blocks_.size());
    std::vector<std::int32_t> work;
    for (std::size_t b = 0; b < blocks_.size(); ++b) {
        block& bl = blocks_[b];
        // Worked out afresh, since a table can be defined into and sealed again.
        bl.yields = false;
        for (block_item& it : bl.items) {
            if (auto* ins = std::get_if<insert_item>(&it.what)) {
                // Resolved only now, so a block may insert one that is defined after it.
                ins->target = find(ins->name);
                if (ins->target >= 0) inserted_by[static_cast<std::size_t>(ins->target)].push_back(static_cast<std::int32_t>(b));
            } else if (const auto* m = std::get_if<mesh>(&it.what)) {
                bl.yields = bl.yields || m->faces() > 0;
            } else {
                bl.yields = true;
            }
        }
        if (bl.yields) work.push_back(static_cast<std::int32_t>(b));
    }
    // Each block enters the work list at most once, when its mark turns true, so blocks that
    // insert each other still end the loop. If A inserts B and only B holds a face, B starts on
    // the list and marks A.
    while (!work.empty()) {
        const std::int32_t t = work.back();
        work.pop_back();
        for (const std::int32_t b : inserted_by[static_cast<std::size_t>(t)]) {
            if (blocks_[static_cast<std::size_t>(b)].yields) continue;
            blocks_[static_cast<std::size_t>(b)].yields = true;
            work.push_back(b);
        }
    }
}

bool placer::place(const insert_item& insert, std::string_view layer) {
    struct frame {
        const insert_params* at;
        const block* target;
        std::int32_t index;
        xform parent;
        std::string_view layer;  // what entities on layer 0 take
        int row = 0, column = 0;
        xform m;  // the current cell's
        std::size_t item = 0;
        bool in_cell = false;
    };
    if (on_path_.size() < blocks_->size()) on_path_.resize(blocks_->size());
    std::vector<frame> stack;
    auto start = [&](const insert_item& ins, std::string_view l, const xform& from) {
        const std::int32_t t = ins.target;
        // The path mark stops cycles only: it is cleared when the frame is popped, so the same
        // block can be placed again by a sibling INSERT.
        if (t < 0 || !(*blocks_)[t].yields || on_path_[static_cast<std::size_t>(t)]) return;
        on_path_[static_cast<std::size_t>(t)] = 1;
        frame fr;
        fr.at = &ins.at;
        fr.target = &(*blocks_)[t];
        fr.index = t;
        fr.parent = from;
        fr.layer = l;
        stack.push_back(fr);
    };
    // A model space INSERT finds its block by name; nested ones already
    // know theirs.
    insert_item top = insert;
    top.target = blocks_->find(insert.name);
    start(top, layer, xform{});
    bool ok = true;
    while (!stack.empty()) {
        frame& f = stack.back();
        if (!f.in_cell) {
            const int rows = f.at->rows < 1 ? 1 : f.at->rows, columns = f.at->columns < 1 ? 1 : f.at->columns;
            // Once ok is false every frame leaves through here, which clears its path mark and
            // leaves on_path_ all zero for the next call.
            if (f.row >= rows || !ok) {
                on_path_[static_cast<std::size_t>(f.index)] = 0;
                stack.pop_back();
                continue;
            }
            // The block's own map applies first, then the parent's.
            f.m = f.parent * insert_xform(*f.at, f.target->base, f.column, f.row);
            f.item = 0;
            f.in_cell = true;
            // Steps to the next cell before this one's items run; f.m already holds this cell's
            // map. Two columns and two rows give (0,0), (1,0), (0,1), (1,1), then row 2 ends the
            // frame.
            if (++f.column >= columns) {
                f.column = 0;
                ++f.row;
            }
        }
        if (f.item >= f.target->items.size() || !ok) {
            f.in_cell = false;
            continue;
        }
        const block_item& it = f.target->items[f.item++];
        // A nested INSERT passes this resolved layer on, so layer 0 inside layer 0 inside an
        // INSERT on WALLS still gives WALLS.
        const std::string_view l = is_layer_zero(it.layer) ? f.layer : std::string_view(it.layer);
        if (const auto* fc = std::get_if<face_item>(&it.what)) {
            if (!(ok = count())) continue;
            if (!layers_.selected(l)) {
                out_.skipped(l);
                continue;
            }
            point c[4];
            for (int k = 0; k < 4; ++k) c[k] = f.m(fc->c[k]);
            out_.quad(c, l);
        } else if (const auto* m = std::get_if<mesh>(&it.what)) {
            if (!layers_.selected(l)) {
                out_.skipped(l);
                // Counted one by one, so a filtered mesh uses up the bound just as a written one
                // does.
                for (std::size_t k = 0; k < m->faces() && ok; ++k) ok = count();
                continue;
            }
            ok = m->each_face(&f.m, scratch_, [&](point* c, std::size_t n) {
                if (!count()) return false;
                out_.polygon(c, n, l);
                return true;
            });
        } else {
            const xform from = f.m;  // f moves when the stack grows
            start(std::get<insert_item>(it.what), l, from);
        }
    }
    return ok;
}

}  // namespace trifacet::entities
