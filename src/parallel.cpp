// The parallel driver: chunks cut at line feeds, their own scans on worker
// threads, and the stitching into the one sequential result.
#include "parallel.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "face.h"
#include "face_scanner.h"
#include "os.h"

namespace trifacet {

namespace {

constexpr std::uint64_t none = std::numeric_limits<std::uint64_t>::max();

// A face start that a chunk's own scan met: from its 3DFACE line to the end
// of the last line read for it, whether it warned, and the chunk's RAW
// bytes and triangles up to the end of what it wrote.
struct face_event {
    std::uint64_t start, end;
    std::size_t out_end;
    bool warned;
    // A chunk of at most a few GiB gives fewer than 2^32 triangles (a face
    // of two takes more than 3 bytes).
    std::uint32_t triangles;
};

// Bytes with the reader's padding on both sides.
class padded_bytes {
public:
    char* data() { return base_ + line_reader::padding_before; }
    std::size_t size() const { return size_; }
    // Uses the room bytes at mem, padding included, until it needs more.
    void use(char* mem, std::size_t room) {
        own_.reset();
        base_ = mem;
        cap_ = room - line_reader::padding_before - line_reader::padding;
        size_ = 0;
        std::memset(base_, 0, line_reader::padding_before);
        std::memset(data(), 0, line_reader::padding);
    }
    // Makes it n bytes long, keeping what it holds; the padding after it is
    // zero.
    void resize(std::size_t n) {
        if (n > cap_) {
            // A chunk grows by pieces while it looks for its end: a quarter
            // more at a time.
            const std::size_t cap = std::max(n, cap_ + cap_ / 4);
            std::unique_ptr<char[]> bigger(new char[line_reader::padding_before + cap + line_reader::padding]);
            std::memset(bigger.get(), 0, line_reader::padding_before);
            if (base_) std::memcpy(bigger.get() + line_reader::padding_before, data(), size_);
            own_ = std::move(bigger);
            base_ = own_.get();
            cap_ = cap;
        }
        size_ = n;
        std::memset(data() + n, 0, line_reader::padding);
    }
    void reserve(std::size_t n) {
        const std::size_t keep = size_;
        resize(n);
        size_ = keep;
    }

private:
    std::unique_ptr<char[]> own_;  // unless the memory is lent
    char* base_ = nullptr;
    std::size_t cap_ = 0;
    std::size_t size_ = 0;
};

// A chunk's face events: in the ring's memory, on the heap once they
// outgrow it.
class event_list {
public:
    void use(void* mem, std::size_t cap) {
        own_.reset();
        data_ = std::uninitialized_default_construct_n(static_cast<face_event*>(mem), cap) - cap;
        cap_ = cap;
        size_ = 0;
    }
    void reserve(std::size_t n) {
        if (n > cap_) grow(n);
    }
    void push_back(const face_event& e) {
        if (size_ == cap_) grow(cap_ < 64 ? 64 : 2 * cap_);
        data_[size_++] = e;
    }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    const face_event& operator[](std::size_t i) const { return data_[i]; }
    const face_event& back() const { return data_[size_ - 1]; }
    void clear() { size_ = 0; }

private:
    void grow(std::size_t n) {
        std::unique_ptr<face_event[]> bigger(new face_event[n]);
        std::copy(data_, data_ + size_, bigger.get());
        own_ = std::move(bigger);
        data_ = own_.get();
        cap_ = n;
    }

    std::unique_ptr<face_event[]> own_;
    face_event* data_ = nullptr;
    std::size_t cap_ = 0;
    std::size_t size_ = 0;
};

// Memory from the system, given back at the end.
class mapped_memory {
public:
    // count blocks of each bytes; none when that is more than can be told.
    mapped_memory(std::size_t count, std::size_t each)
        : n_(each != 0 && count <= std::numeric_limits<std::size_t>::max() / each ? count * each : 0) {
        p_ = n_ != 0 ? os::map_memory(n_) : nullptr;
    }
    ~mapped_memory() { os::unmap_memory(p_, n_); }
    mapped_memory(const mapped_memory&) = delete;
    mapped_memory& operator=(const mapped_memory&) = delete;
    char* get() const { return static_cast<char*>(p_); }

private:
    std::size_t n_;
    void* p_;
};

// One chunk of the input, [start, end), with its own scan's results.
struct slot {
    enum class state { free, filled, scanned };
    state st = state::free;
    std::uint64_t chunk = none;
    std::uint64_t start = 0, end = 0;
    padded_bytes bytes;      // what was read; the chunk is [first, first + end - start)
    std::size_t first = 0;
    bool empty = false;      // no line starts in it: a chunk before reads it
    bool failed = false;     // a read failed
    bool too_long = false;   // no line feed ends it within reach
    event_list events;
    raw_writer out{raw_writer::in_memory{}, raw_writer::max_reserve};
    std::uint32_t triangles = 0;  // in out
    std::uint64_t open_start = none;  // a face still open at its end
    std::size_t cursor = 0;           // the first event that may hold the stitcher's position

    const char* begin() { return bytes.data() + first; }
};

// The pieces in which a chunk looks for the line feed that ends it.
constexpr std::size_t read_piece = 4096;

class driver {
public:
    driver(const parallel_input& in, std::int16_t layer, raw_writer& out, std::FILE* messages,
           const parallel_options& options)
        : in_(in), layer_(layer), out_(out), messages_(messages), options_(options),
          ring_(ring_size(options.threads)), room_(options.chunk), memory_(ring_, room_.total), slots_(ring_) {
        if (in_.read_at) chunks_ = in_.size == 0 ? 0 : (in_.size - 1) / options_.chunk + 1;
        // All the memory of the ring at once, here: allocations on the way
        // would stop every thread of the process for a moment. In one
        // mapping, whose first use costs far less where it has huge pages.
        char* at = memory_.get();
        for (slot& s : slots_) {
            if (at) {
                s.bytes.use(at, room_.bytes);
                s.out.use_memory(at + room_.bytes, room_.out);
                s.events.use(at + room_.bytes + room_.out, room_.events);
                at += room_.total;
            } else {
                s.bytes.reserve(options_.chunk + 2 * read_piece);
                s.out.reserve_memory(room_.out);
                s.events.reserve(room_.events);
            }
        }
    }

    std::uint64_t written_triangles() const { return written_triangles_; }

    // False when no thread could be started (as under a tight limit of
    // address space): then nothing has been read.
    bool run(bool& read_failed) {
        std::vector<std::thread> threads;
        bool made_all = true;
        {
            // They begin together once all are made: made while the first
            // ones already fault in their memory, they take several times as
            // long, and the stitching waits for the last.
            std::lock_guard<std::mutex> hold(m_);
            try {
                for (unsigned i = 0; i < options_.threads; ++i) threads.emplace_back([this] { work(); });
                if (!in_.read_at) threads.emplace_back([this] { produce_stream(); });
            } catch (const std::exception&) {
                made_all = false;
            }
        }
        // As many as there can be; but a stream needs its reader.
        if (!made_all && !in_.read_at && !threads.empty()) {
            stop();
            for (std::thread& t : threads) t.join();
            threads.clear();
        }
        if (threads.empty()) return false;
        try {
            stitch(read_failed);
            flush_pending();
        } catch (...) {
            // Short of memory in the stitcher: the threads end before the
            // failure goes on.
            stop();
            for (std::thread& t : threads) t.join();
            throw;
        }
        stop();
        for (std::thread& t : threads) t.join();
        return true;
    }

private:
    // Chunks in flight. A thread held up for a moment (by a busy host, say)
    // holds up the stitching at its chunk while the others fill the ring, so
    // a few threads need a few chunks each; about half a megabyte a chunk
    // keeps to 4 MiB plus 2 MiB a thread.
    static std::size_t ring_size(unsigned threads) {
        return std::min<std::size_t>(std::size_t{4} * threads, std::size_t{threads} + 16);
    }

    slot& slot_of(std::uint64_t k) { return slots_[static_cast<std::size_t>(k % ring_)]; }

    // In a file, the chunks a thread could take now: their slots are free.
    // Called with m_ held.
    std::uint64_t untaken() const { return next_ >= chunks_ ? 0 : released_ + ring_ - next_; }

    // --- Reading the chunks

    // A worker reads its own chunk of a file: the line starts after the
    // first line feed at or after chunk * size - 1, and ends after the first
    // one at or after (chunk + 1) * size - 1.
    void fill_from_file(slot& s, std::uint64_t k) {
        const std::uint64_t c = options_.chunk;
        const std::uint64_t from = k == 0 ? 0 : k * c - 1;
        const std::uint64_t nominal_end = std::min(in_.size, (k + 1) * c - 1);
        std::size_t got = 0;
        s.bytes.reserve(static_cast<std::size_t>(nominal_end - from) + 2 * read_piece);
        s.bytes.resize(static_cast<std::size_t>(nominal_end - from));
        if (!in_.read_at(in_.ctx, s.bytes.data(), s.bytes.size(), from, got) || got != s.bytes.size()) {
            s.failed = true;
            return;
        }
        std::size_t first = 0;
        if (k > 0) {
            const void* lf = std::memchr(s.bytes.data(), '\n', s.bytes.size());
            if (!lf) {
                s.empty = true;
                return;
            }
            first = static_cast<std::size_t>(static_cast<const char*>(lf) - s.bytes.data()) + 1;
        }
        // On to the line feed that ends the chunk.
        std::uint64_t at = nominal_end;
        std::uint64_t end = in_.size;
        while (at < in_.size) {
            if (at - nominal_end >= options_.max_reach) {
                s.too_long = true;
                break;
            }
            const std::size_t old = s.bytes.size();
            const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(read_piece, in_.size - at));
            s.bytes.resize(old + n);
            if (!in_.read_at(in_.ctx, s.bytes.data() + old, n, at, got) || got != n) {
                s.failed = true;
                return;
            }
            if (const void* lf = std::memchr(s.bytes.data() + old, '\n', n)) {
                end = at + static_cast<std::uint64_t>(static_cast<const char*>(lf) - (s.bytes.data() + old)) + 1;
                break;
            }
            at += n;
        }
        s.first = first;
        s.start = from + first;
        s.end = s.too_long ? s.start : end;
        s.bytes.resize(static_cast<std::size_t>(s.end - from));
    }

    // A stream is read in order into the ring: each chunk ends after the
    // last line feed read, and what follows begins the next.
    void produce_stream() {
        std::string carry;
        std::uint64_t offset = 0;
        for (std::uint64_t k = 0;; ++k) {
            {
                std::unique_lock<std::mutex> lock(m_);
                // Looks for a free slot now and then, as the workers do.
                while (!(stop_ || k < released_ + ring_)) free_.wait_for(lock, poll_interval);
                if (stop_) return;
            }
            slot& s = slot_of(k);
            reset(s);
            try {
                s.bytes.resize(carry.size() + options_.chunk);
            } catch (const std::bad_alloc&) {
                s.bytes.resize(carry.size());  // within what it holds already
            }
            std::memcpy(s.bytes.data(), carry.data(), carry.size());
            std::size_t len = carry.size();
            bool eof = false;
            const char* lf = nullptr;
            for (;;) {
                std::size_t got = 0;
                const std::size_t want = s.bytes.size() - len;
                if (!in_.stream->fill(s.bytes.data() + len, want, got)) s.failed = true;
                const char* const fresh = s.bytes.data() + len;
                len += got;
                // As the line reader has it: a source may give fewer bytes
                // than asked; the end is a read that gives none.
                eof = s.failed || got == 0;
                // The last line feed of the chunk, in what was just read.
                for (const char* p = fresh + got; p > fresh;)
                    if (*--p == '\n') {
                        lf = p;
                        break;
                    }
                if (lf || eof) break;
                if (len < s.bytes.size()) continue;  // room left: read on into it
                if (len >= options_.max_reach || !grow(s.bytes, len + options_.chunk)) {
                    // (Or short of memory: then too the stream goes on to one
                    // thread.)
                    s.too_long = true;
                    break;
                }
            }
            const std::size_t used = s.too_long || eof || !lf ? len : static_cast<std::size_t>(lf - s.bytes.data()) + 1;
            carry.assign(s.bytes.data() + used, len - used);
            s.bytes.resize(used);
            s.start = offset;
            s.end = offset + used;
            offset += used;
            const bool last = eof || s.too_long;
            {
                std::lock_guard<std::mutex> lock(m_);
                s.chunk = k;
                s.st = slot::state::filled;
                if (last) chunks_ = k + 1;
            }
            if (last) {
                filled_.notify_all();
            } else {
                filled_.notify_one();
            }
            // The stitcher may read the stream from the ring, or wait for its
            // end.
            scanned_.notify_one();
            if (last) return;
        }
    }

    void stop() {
        {
            std::lock_guard<std::mutex> lock(m_);
            stop_ = true;
        }
        free_.notify_all();
        filled_.notify_all();
    }

    static bool grow(padded_bytes& b, std::size_t n) {
        try {
            b.resize(n);
            return true;
        } catch (const std::bad_alloc&) {
            return false;
        }
    }

    static void reset(slot& s) {
        s.empty = s.failed = s.too_long = false;
        s.first = 0;
        s.events.clear();
        s.out.clear();
        s.triangles = 0;
        s.open_start = none;
        s.cursor = 0;
    }

    // --- Scanning them

    void work() {
        for (;;) {
            std::uint64_t k;
            bool wake = false;
            {
                std::unique_lock<std::mutex> lock(m_);
                if (in_.read_at) {
                    // The writer wakes nobody while it has work: on some
                    // machines a thread it wakes takes its CPU for a
                    // millisecond or more. One waiting worker looks for free
                    // slots now and then, and the others sleep until a
                    // worker wakes them.
                    while (!(stop_ || next_ >= chunks_ || untaken() > 0)) {
                        ++waiting_;
                        if (!polling_) {
                            polling_ = true;
                            free_.wait_for(lock, poll_interval);
                            polling_ = false;
                        } else {
                            free_.wait(lock);
                        }
                        --waiting_;
                    }
                    if (stop_ || next_ >= chunks_) return;
                } else {
                    filled_.wait(lock, [&] {
                        return stop_ || next_ >= chunks_ ||
                               (slot_of(next_).chunk == next_ && slot_of(next_).st == slot::state::filled);
                    });
                    if (stop_ || next_ >= chunks_) return;
                }
                k = next_++;
                // Another waiting worker, for the next free slot or to look
                // for one.
                wake = in_.read_at && waiting_ > 0 && (!polling_ || untaken() > 0);
            }
            if (wake) free_.notify_one();
            process(k);
        }
    }

    // Reads and scans chunk k: a worker, or the stitcher when it would wait.
    void process(std::uint64_t k) {
        slot& s = slot_of(k);
        try {
            if (in_.read_at) {
                reset(s);
                fill_from_file(s, k);
            }
            if (!s.failed && !s.empty && !s.too_long) scan(s);
        } catch (const std::bad_alloc&) {
            // Short of memory (under a limit of address space, say): the
            // stitcher goes on with one thread from here.
            s.events.clear();
            s.open_start = none;
            s.empty = false;
            s.too_long = true;
        }
        bool awaited;
        {
            std::lock_guard<std::mutex> lock(m_);
            s.chunk = k;
            s.st = slot::state::scanned;
            awaited = k == awaited_;
        }
        // Only the stitcher waits for scanned chunks, one at a time.
        if (awaited) scanned_.notify_one();
    }

    // The chunk's own scan, as if it began outside a face.
    void scan(slot& s) {
        const char* const b = s.begin();
        line_reader in(line_reader::padded_span{b, b + (s.end - s.start)});
        face_scanner scanner(in);
        raw_writer& out = s.out;
        face f{};
        // In a register: the writer could reach the slot's count.
        std::uint32_t triangles = 0;
        while (in.next()) {
            if (!face_scanner::starts_face(in)) continue;
            const std::uint64_t start = s.start + in.tell() - in.len();
            const std::uint64_t warned = scanner.warnings();
            const bool whole = read_face(scanner, layer_, f, nullptr);
            if (!whole && scanner.cut_short()) {
                s.open_start = start;
                break;
            }
            if (whole && reduce_face(f)) {
                write_face(f, out);
                triangles += static_cast<std::uint32_t>(f.npnts - 2);
            }
            s.events.push_back(
                face_event{start, s.start + in.tell(), out.size(), scanner.warnings() != warned, triangles});
        }
        s.triangles = triangles;
        if (s.open_start != none && in_.read_at) finish_open_face(s);
    }

    // In a file the chunk's last face can be read on past its end, as the
    // next chunk's scan cannot: a little way, which most faces need, so
    // that the stitcher rarely has to scan a face itself.
    struct past_end {
        driver* d;
        slot* s;
        std::uint64_t at, cap;
        bool capped = false;

        static bool read(void* ctx, char* data, std::size_t n, std::size_t& got) {
            auto& p = *static_cast<past_end*>(ctx);
            got = 0;
            if (p.at < p.s->end) {  // the chunk's bytes first
                got = static_cast<std::size_t>(std::min<std::uint64_t>(n, p.s->end - p.at));
                std::memcpy(data, p.s->begin() + (p.at - p.s->start), got);
            } else if (p.at >= p.cap) {
                p.capped = p.at < p.d->in_.size;
                return true;
            } else {
                const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(n, p.cap - p.at));
                if (!p.d->in_.read_at(p.d->in_.ctx, data, want, p.at, got)) return false;
            }
            p.at += got;
            return true;
        }
    };

    void finish_open_face(slot& s) {
        past_end src{this, &s, s.open_start, std::min(in_.size, s.end + (std::uint64_t{64} << 10))};
        line_reader in(line_reader::source_fn{past_end::read}, &src, read_piece);
        face_scanner scanner(in);
        face f{};
        if (!in.next()) return;  // the face start
        const bool whole = read_face(scanner, layer_, f, nullptr);
        // Cut short where it had to stop (or by a failed read): still open.
        if (!whole && scanner.cut_short() && (src.capped || in.failed())) return;
        // Whole, skipped for its layer, or cut short by the end of the file.
        if (whole && reduce_face(f)) {
            write_face(f, s.out);
            s.triangles += static_cast<std::uint32_t>(f.npnts - 2);
        }
        s.events.push_back(
            face_event{s.open_start, s.open_start + in.tell(), s.out.size(), scanner.warnings() != 0, s.triangles});
        s.open_start = none;
    }

    // --- Stitching

    // The chunk once it is scanned; nullptr past the last one.
    slot* wait_scanned(std::uint64_t k) {
        // The chunks retired before k may wait for a write: the ring must
        // have room for k.
        if (k >= released_ + ring_) flush_pending();
        std::unique_lock<std::mutex> lock(m_);
        awaited_ = k;
        const auto scanned = [&] { return k >= chunks_ || (slot_of(k).chunk == k && slot_of(k).st == slot::state::scanned); };
        while (!scanned()) {
            // Every worker busy, and slots free that none has taken: the scans
            // are behind, and there is nothing to write; the stitcher scans a
            // chunk itself.
            if (in_.read_at && waiting_ == 0 && untaken() >= 2) {
                const std::uint64_t j = next_++;
                lock.unlock();
                process(j);
                lock.lock();
                continue;
            }
            kick();
            scanned_.wait(lock, scanned);
        }
        awaited_ = none;
        return k >= chunks_ ? nullptr : &slot_of(k);
    }

    // The stitcher is done with chunk k: its slot may take another once
    // what it took from it is written. Writes of a megabyte or so cost less
    // than many small ones, so a few chunks' results wait for one write.
    void retire(std::uint64_t k) {
        retired_ = k + 1;
        if (pending_.empty() || pending_bytes_ >= (std::size_t{1} << 20) || pending_.size() >= hold_) flush_pending();
    }

    void flush_pending() {
        if (!pending_.empty()) {
            out_.append(pending_.data(), pending_.size());
            // (With nothing buffered, flush() says whether that went out.)
            if (out_.flush()) written_triangles_ += pending_triangles_;
        }
        pending_triangles_ = 0;
        pending_.clear();
        pending_bytes_ = 0;
        // Those written are of no more use; the last may be under way.
        while (sequential_out_.size() > 1) sequential_out_.pop_front();
        if (retired_ <= released_) return;
        // More chunks may be read now: the workers or the stream's reader
        // see it for themselves.
        std::lock_guard<std::mutex> lock(m_);
        for (std::uint64_t k = released_; k < retired_; ++k) slot_of(k).st = slot::state::free;
        released_ = retired_;
    }

    // The stitcher is about to wait, so waking a thread costs it nothing
    // now: one that waits for a free slot need not wait for its next look
    // (tiny chunks go faster so). Called with m_ held.
    void kick() {
        if (!in_.read_at) {
            free_.notify_all();  // the stream's reader
        } else if (waiting_ > 0 && untaken() > 0) {
            free_.notify_one();
        }
    }

    // The results of the chunk's own scan from position q on, where the
    // sequential scan is outside a face as it is; gives where the sequential
    // scan is after them, outside a face, unless the chunk's last face is
    // still open.
    std::uint64_t take(slot& s, std::uint64_t q) {
        std::size_t e = s.cursor;
        while (e < s.events.size() && s.events[e].start < q) ++e;
        const std::size_t from = e == 0 ? 0 : s.events[e - 1].out_end;
        for (std::size_t i = e; i < s.events.size(); ++i)
            if (s.events[i].warned) {
                if (messages_) std::fputs("WARNING...LAYER...MISSED\n", messages_);
                if (options_.warned) options_.warned(options_.warned_ctx);
            }
        if (s.out.size() > from) {
            pending_.push_back(raw_writer::piece{s.out.data() + from, s.out.size() - from});
            pending_bytes_ += s.out.size() - from;
            pending_triangles_ += s.triangles - (e == 0 ? 0 : s.events[e - 1].triangles);
        }
        // The last face may have run on past the chunk's end.
        return s.events.empty() ? s.end : std::max(s.end, s.events.back().end);
    }

    // Whether the chunk's own scan is outside a face at the line start q,
    // as the sequential scan is there: then the two go on the same.
    static bool agrees(slot& s, std::uint64_t q) {
        if (q < s.start) return false;
        while (s.cursor < s.events.size() && s.events[s.cursor].end <= q) ++s.cursor;
        if (s.cursor < s.events.size() && s.events[s.cursor].start < q) return false;
        return s.open_start == none || q <= s.open_start;
    }

    // Reads the input from offset at, as a stream: from the ring, and past a
    // chunk too long from the file or the stream itself.
    struct sequential_source {
        driver* d;
        std::uint64_t at;
        std::uint64_t chunk;     // the slot being read
        bool direct = false;

        static bool read(void* ctx, char* data, std::size_t n, std::size_t& got) {
            auto& src = *static_cast<sequential_source*>(ctx);
            return src.d->read_sequential(src, data, n, got);
        }
    };

    bool read_sequential(sequential_source& src, char* data, std::size_t n, std::size_t& got) {
        got = 0;
        for (;;) {
            if (src.direct) {
                if (!in_.read_at) return in_.stream->fill(data, n, got);
                if (src.at >= in_.size) return true;
                const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(n, in_.size - src.at));
                if (!in_.read_at(in_.ctx, data, want, src.at, got) || got != want) return false;
                src.at += got;
                return true;
            }
            // The stitcher gives up a chunk only once its bytes are read.
            if (src.chunk < released_) src.chunk = released_;
            if (src.chunk >= released_ + ring_) {
                // A face runs on past all that the ring holds: the chunks it
                // has passed are given up, and with them the check whether
                // the chunks' scans agree there.
                // (A stream's chunk may still be scanned: it is given up once
                // that is done.)
                const std::uint64_t upto = src.chunk - ring_ + 1;
                for (std::uint64_t c = released_; c < upto; ++c) wait_scanned(c);
                retired_ = std::max(retired_, upto);
                flush_pending();
            }
            slot* s;
            {
                // A file's chunk is whole once scanned, a stream's once read.
                std::unique_lock<std::mutex> lock(m_);
                awaited_ = src.chunk;
                const auto whole = [&] {
                    return src.chunk >= chunks_ || (slot_of(src.chunk).chunk == src.chunk &&
                                                    slot_of(src.chunk).st != slot::state::free);
                };
                if (!whole()) {
                    kick();
                    scanned_.wait(lock, whole);
                }
                awaited_ = none;
                if (src.chunk >= chunks_) return true;
                s = &slot_of(src.chunk);
            }
            if (s->failed) return false;
            if (!s->empty && src.at < s->end) {
                got = static_cast<std::size_t>(std::min<std::uint64_t>(n, s->end - src.at));
                std::memcpy(data, s->begin() + (src.at - s->start), got);
                src.at += got;
                return true;
            }
            if (s->too_long) {
                src.direct = true;
            } else {
                ++src.chunk;
            }
        }
    }

    // What the one thread writes waits with the chunks' results while it is
    // small, and goes straight out after them once it is not.
    static bool to_sequential(void* ctx, const char* data, std::size_t n) {
        auto& d = *static_cast<driver*>(ctx);
        // The writer hands over whole faces: these are the triangles of data.
        const std::uint64_t triangles = d.sequential_triangles_;
        d.sequential_triangles_ = 0;
        std::string& buf = d.sequential_out_.back();
        if (!d.streaming_ && buf.size() + n <= (std::size_t{1} << 20)) {
            buf.append(data, n);
            d.buffered_triangles_ += triangles;
            return true;
        }
        if (!d.streaming_) {
            if (!buf.empty()) d.pend_sequential(buf);
            d.flush_pending();
            buf.clear();
            d.streaming_ = true;
        }
        d.out_.append(data, n);
        if (d.out_.flush()) d.written_triangles_ += triangles;
        return true;
    }

    void pend_sequential(const std::string& buf) {
        pending_.push_back(raw_writer::piece{buf.data(), buf.size()});
        pending_triangles_ += buffered_triangles_;
        buffered_triangles_ = 0;
    }

    struct synced {
        bool ok;          // false: the input ended, or a read failed
        std::uint64_t q;  // the line start where the two scans agree
    };

    // One thread, from offset from (outside a face) in chunk j, until the
    // scan agrees with a later chunk's own (j then names it), or to the end
    // of the input where sync is false.
    synced sequential(std::uint64_t from, std::uint64_t& j, bool sync, bool& read_failed) {
        sequential_out_.emplace_back();
        streaming_ = false;
        const synced r = sequential_scan(from, j, sync, read_failed);
        if (!streaming_ && !sequential_out_.back().empty()) pend_sequential(sequential_out_.back());
        return r;
    }

    synced sequential_scan(std::uint64_t from, std::uint64_t& j, bool sync, bool& read_failed) {
        sequential_source src{this, from, j};
        // Most of these runs read one face.
        line_reader in(sequential_source::read, &src, 4096);
        face_scanner scanner(in);
        scanner.on_warning({options_.warned, options_.warned_ctx});
        raw_writer out(to_sequential, this, std::size_t{64} << 10);
        face f{};
        // Where it starts the two disagree, or the chunk's own scan had its
        // last face open.
        const std::uint64_t sync_from = from + 1;
        bool waited = true;  // chunk j is scanned
        for (;;) {
            const std::uint64_t q = from + in.tell();
            // The chunk that q lies in, as far as the ring still holds it.
            if (sync && j < released_) {
                j = released_;
                waited = false;
            }
            while (sync) {
                if (!waited) {
                    slot* t = wait_scanned(j);
                    waited = true;
                    if (!t || t->too_long) {
                        sync = false;
                        break;
                    }
                    if (t->failed) {
                        read_failed = true;
                        out.flush();
                        return {false, 0};
                    }
                }
                if (!slot_of(j).empty && q < slot_of(j).end) break;
                retire(j++);
                waited = false;
            }
            if (sync && q >= sync_from && agrees(slot_of(j), q)) {
                out.flush();
                return {true, q};
            }
            if (!in.next()) {
                if (in.failed()) read_failed = true;
                out.flush();
                return {false, 0};
            }
            if (face_scanner::starts_face(in) && read_face(scanner, layer_, f, messages_) && reduce_face(f)) {
                write_face(f, out);
                sequential_triangles_ += static_cast<std::uint64_t>(f.npnts - 2);
            }
        }
    }

    void stitch(bool& read_failed) {
        std::uint64_t j = 0;
        std::uint64_t at = 0;  // where the sequential scan is, outside a face
        for (;;) {
            slot* s = wait_scanned(j);
            if (!s) return;
            if (s->failed) {
                read_failed = true;
                return;
            }
            std::uint64_t from;
            bool sync = true;
            if (s->too_long) {
                // The rest by one thread.
                from = at;
                sync = false;
            } else if (s->empty || at >= s->end) {
                // The chunk holds nothing past where the scan is.
                retire(j++);
                continue;
            } else if (agrees(*s, at)) {
                at = take(*s, at);
                if (s->open_start == none) {
                    retire(j++);
                    continue;
                }
                from = s->open_start;
            } else {
                from = at;
            }
            // One thread from here, until a chunk's own scan agrees again.
            for (;;) {
                const synced r = sequential(from, j, sync, read_failed);
                if (!r.ok) return;
                slot& t = slot_of(j);
                at = take(t, r.q);
                if (t.open_start == none) {
                    retire(j++);
                    break;
                }
                from = t.open_start;
            }
        }
    }

    const parallel_input& in_;
    const std::int16_t layer_;
    raw_writer& out_;
    std::FILE* const messages_;
    const parallel_options options_;
    const std::size_t ring_;
    // A slot's share of the ring's memory: its bytes with their padding, its
    // RAW bytes (which take less room than the input's in most drawings, and
    // grow on the heap where they do not) and its face events.
    struct slot_room {
        static std::size_t whole_lines(std::size_t n) { return (n + 63) / 64 * 64; }
        explicit slot_room(std::size_t chunk)
            : bytes(whole_lines(line_reader::padding_before + chunk + 2 * read_piece + line_reader::padding)),
              out(whole_lines(std::max(chunk - chunk / 8, raw_writer::max_reserve))), events(chunk / 160 + 16),
              total(bytes + out + whole_lines(events * sizeof(face_event))) {}
        std::size_t bytes, out, events, total;
    } room_;
    mapped_memory memory_;  // before the slots, which use it
    std::vector<slot> slots_;

    std::mutex m_;
    std::condition_variable free_;     // polled for a free slot; or stop
    static constexpr std::chrono::microseconds poll_interval{100};
    std::condition_variable filled_;   // a stream's chunk was read
    std::condition_variable scanned_;  // a chunk was scanned, or read for the stitcher
    std::uint64_t chunks_ = none;  // how many, once known
    std::uint64_t next_ = 0;       // the next chunk for a worker
    unsigned waiting_ = 0;         // workers waiting for a free slot
    bool polling_ = false;         // one of them looks for it now and then
    std::uint64_t released_ = 0;   // chunks before it are done
    std::uint64_t awaited_ = none; // the chunk the stitcher waits for
    bool stop_ = false;

    // The stitcher's results that wait to be written in one go, and the
    // chunks whose slots are free once they are.
    std::vector<raw_writer::piece> pending_;
    std::size_t pending_bytes_ = 0;
    std::uint64_t retired_ = 0;
    std::deque<std::string> sequential_out_;
    bool streaming_ = false;
    // Triangles: in the pieces to write, written, in the sequential scan's
    // writer, and in its buffer.
    std::uint64_t pending_triangles_ = 0;
    std::uint64_t written_triangles_ = 0;
    std::uint64_t sequential_triangles_ = 0;
    std::uint64_t buffered_triangles_ = 0;
    const std::size_t hold_ = 4;
};

}  // namespace

bool convert_parallel(const parallel_input& in, std::int16_t layer, raw_writer& raw_out_file, std::FILE* messages,
                      const parallel_options& options, bool& read_failed, std::uint64_t* triangles) {
    read_failed = false;
    parallel_options o = options;
    if (o.threads < 1) o.threads = 1;
    if (o.chunk < 1) o.chunk = 1;
    // Short of memory before anything is read: one thread does it all.
    std::unique_ptr<driver> d;
    try {
        d = std::make_unique<driver>(in, layer, raw_out_file, messages, o);
    } catch (const std::bad_alloc&) {
        return false;
    }
    bool ran;
    try {
        ran = d->run(read_failed);
    } catch (...) {
        // What was written stays written, and is counted.
        if (triangles) *triangles = d->written_triangles();
        throw;
    }
    if (triangles) *triangles = d->written_triangles();
    return ran;
}

}  // namespace trifacet
