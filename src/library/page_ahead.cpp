// The pages of a growing array, made present ahead of its filling.
#include "library/page_ahead.h"

#include <algorithm>
#include <new>
#include <system_error>

#include "os.h"

namespace trifacet::library {

page_ahead::page_ahead(char* base, std::size_t size) noexcept : base_(base), size_(size) {
    if (size_ == 0) return;
    target_ = std::min(window, size_);
    next_ = window / 2;
    try {
        thread_ = std::thread([this] { run(); });
    } catch (const std::system_error&) {
        // Without the thread the filling faults its pages in itself.
        next_ = static_cast<std::size_t>(-1);
    } catch (const std::bad_alloc&) {
        next_ = static_cast<std::size_t>(-1);
    }
}

void page_ahead::ask(std::size_t bytes) {
    next_ = bytes + window / 2;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        target_ = std::min(bytes + window, size_);
    }
    asked_.notify_one();
}

void page_ahead::stop() noexcept {
    if (!thread_.joinable()) return;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    asked_.notify_one();
    thread_.join();
    next_ = static_cast<std::size_t>(-1);
}

void page_ahead::run() noexcept {
    std::size_t done = 0;
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        asked_.wait(lock, [&] { return stopping_ || target_ > done; });
        if (stopping_) return;
        const std::size_t to = target_;
        lock.unlock();
        // In steps, so that stop() waits for one step at most.
        bool ok = true;
        for (std::size_t at = done; ok && at < to && !stopping_; at += std::min(to - at, std::size_t{2} << 20))
            ok = os::populate(base_ + at, std::min(to - at, std::size_t{2} << 20));
        lock.lock();
        done = to;
        if (!ok || done >= size_) return;
    }
}

}  // namespace trifacet::library
