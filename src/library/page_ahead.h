// A thread that makes the memory of a growing array present ahead of the
// thread that fills it: the system's clearing of fresh pages then runs
// beside the filling instead of in it.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <thread>

namespace trifacet::library {

class page_ahead {
public:
    // [base, base + size): memory reserved and not yet used. Without a
    // thread, or where the system cannot do it, nothing is done.
    page_ahead(char* base, std::size_t size) noexcept;
    ~page_ahead() { stop(); }
    page_ahead(const page_ahead&) = delete;
    page_ahead& operator=(const page_ahead&) = delete;

    // The filling thread has used this many bytes from base.
    void used(std::size_t bytes) {
        if (bytes >= next_) ask(bytes);
    }
    // Before the memory moves or is freed: waits for the thread to end.
    void stop() noexcept;

    // How far ahead of the filling the pages are made present: the most
    // memory that may be present and never used.
    static constexpr std::size_t window = std::size_t{8} << 20;

private:
    void ask(std::size_t bytes);
    void run() noexcept;

    char* const base_;
    const std::size_t size_;
    // The filling thread's own: where it asks again.
    std::size_t next_ = 0;
    // Shared: how far the pages are asked for, under mutex_; and the end,
    // which the thread also looks at between steps.
    std::mutex mutex_;
    std::condition_variable asked_;
    std::size_t target_ = 0;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

}  // namespace trifacet::library
