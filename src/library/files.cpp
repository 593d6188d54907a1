// Opening and closing what a conversion reads and writes.
#include "library/files.h"

#include "drawing.h"
#include "os.h"

namespace trifacet::library {

bool is_drawing(const char* name) {
    if (!os::is_regular_file(name)) return false;
    std::FILE* f = std::fopen(name, "rb");
    if (!f) return false;
    char head[drawing_head];
    const std::size_t n = std::fread(head, 1, sizeof head, f);
    const bool whole = n < sizeof head && !std::ferror(f);
    const bool read_failed = std::ferror(f) != 0;
    std::fclose(f);
    return !read_failed && looks_like_drawing(head, n, whole);
}

namespace {

// The writes into an output file of our own: its blocks reserved ahead of
// them once it is large.
bool write_reserving(void* f, const char* data, std::size_t n) {
    os::reserve_ahead(static_cast<std::FILE*>(f), n);
    return raw_writer::write_stream(f, data, n);
}

bool gather_reserving(void* f, const raw_writer::piece* pieces, std::size_t n) {
    std::size_t bytes = 0;
    for (std::size_t i = 0; i < n; ++i) bytes += pieces[i].size;
    os::reserve_ahead(static_cast<std::FILE*>(f), bytes);
    return raw_writer::gather_stream(f, pieces, n);
}

}  // namespace

endpoints::~endpoints() {
    if (own_output_) {
        os::release_reserved(own_output_);
        std::fclose(own_output_);
    }
    if (own_input_) std::fclose(own_input_);
}

status endpoints::open_input(const source& in) {
    switch (in.type) {
        case source::kind::file: {
            if (!in.path) return status::input_open_failed;
            std::FILE* f = std::fopen(in.path, "rb");
            // Opening a directory for reading succeeds on some systems; it
            // is no DXF file all the same.
            if (f && os::is_directory(in.path)) {
                std::fclose(f);
                f = nullptr;
            }
            if (!f) return status::input_open_failed;
            own_input_ = f;
            // The reader reads in large blocks of its own.
            std::setvbuf(f, nullptr, _IONBF, 0);
            input_.file = f;
            input_.regular = os::regular_file_size(f, input_.size);
            return status::done;
        }
        case source::kind::stream:
            if (!in.handle) return status::input_open_failed;
            // Read in order from where it stands, never at offsets.
            input_.file = in.handle;
            return status::done;
        case source::kind::memory:
            // Empty bytes have no address of their own.
            input_.data = in.data.data() ? in.data.data() : "";
            input_.size = in.data.size();
            return status::done;
    }
    return status::input_open_failed;
}

status endpoints::open_output(const source& in, const destination& out) {
    switch (out.type) {
        case destination::kind::file: {
            if (!out.path) return status::output_open_failed;
            // Opening the output empties it: never when it is the input
            // itself, or a drawing.
            const bool same = (in.type == source::kind::file && os::same_file(in.path, out.path)) ||
                              (in.type == source::kind::stream && os::same_file(in.handle, out.path));
            std::FILE* f = same || is_drawing(out.path) ? nullptr : std::fopen(out.path, "wb");
            if (!f) return status::output_open_failed;
            own_output_ = f;
            // The writer writes in large blocks of its own.
            std::setvbuf(f, nullptr, _IONBF, 0);
            target_ = {write_reserving, gather_reserving, f};
            if (os::writable_at(f, target_.at)) target_.in_place = f;
            return status::done;
        }
        case destination::kind::stream:
            if (!out.handle) return status::output_open_failed;
            // Through its buffer: what it holds comes first.
            stream_output_ = out.handle;
            target_ = {raw_writer::write_stream, nullptr, out.handle};
            // Where its bytes start, once what it holds is written.
            if (std::fflush(out.handle) == 0 && os::writable_at(out.handle, target_.at)) target_.in_place = out.handle;
            return status::done;
        case destination::kind::function:
            if (!out.write) return status::output_open_failed;
            target_ = {out.write, nullptr, out.ctx};
            return status::done;
    }
    return status::output_open_failed;
}

bool endpoints::close_output() {
    bool ok = true;
    if (own_output_) {
        os::release_reserved(own_output_);
        ok = std::fclose(own_output_) == 0;
    }
    own_output_ = nullptr;
    if (stream_output_) ok = std::fflush(stream_output_) == 0;
    stream_output_ = nullptr;
    return ok;
}

bool endpoints::close_input() {
    bool ok = true;
    if (own_input_) ok = std::fclose(own_input_) == 0;
    own_input_ = nullptr;
    return ok;
}

}  // namespace trifacet::library
