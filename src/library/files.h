// Opening what a conversion reads and writes, and closing it: the files by
// name, streams and memory, with the refusals that keep a drawing from
// being emptied.
#pragma once

#include <cstdio>

#include "library/engines.h"
#include "library/output.h"
#include "trifacet/trifacet.h"

namespace trifacet::library {

class endpoints {
public:
    endpoints() = default;
    endpoints(const endpoints&) = delete;
    endpoints& operator=(const endpoints&) = delete;
    // Closes what is still open, without a word.
    ~endpoints();

    // done or input_open_failed.
    status open_input(const source& in);
    // done or output_open_failed; the input is open.
    status open_output(const source& in, const destination& out);

    const engine_input& input() const { return input_; }
    const raw_target& target() const { return target_; }

    // False when the output's close (or a stream's flush) failed.
    bool close_output();
    // False when the input's close failed.
    bool close_input();

private:
    engine_input input_;
    std::FILE* own_input_ = nullptr;
    std::FILE* own_output_ = nullptr;
    std::FILE* stream_output_ = nullptr;
    raw_target target_;
};

// Whether an existing file of that name holds a DXF drawing, by its first
// bytes. Only regular files are read, and one that cannot be read is no
// drawing.
bool is_drawing(const char* name);

}  // namespace trifacet::library
