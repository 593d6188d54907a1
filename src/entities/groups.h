// The pairs of a drawing as the reading by entities takes them, from text
// or from a binary drawing: the same values either way.
#pragma once

#include <cstdint>
#include <limits>
#include <string_view>

#include "entity_reader.h"
#include "group_reader.h"
#include "numbers.h"

namespace trifacet::entities {

// A whole number as written, as atol reads it, within the range of a
// 32-bit integer (beyond it: the nearest end, less INT32_MIN).
inline std::int32_t int32_saturated(const char* p, const char* end) {
    while (p < end && is_space(*p)) ++p;
    bool neg = false;
    if (p < end && (*p == '+' || *p == '-')) neg = *p++ == '-';
    constexpr std::int64_t max = std::numeric_limits<std::int32_t>::max();
    std::int64_t v = 0;
    for (; p < end && is_digit(*p); ++p) v = v > max ? v : v * 10 + (*p - '0');
    if (v > max) v = max;
    return static_cast<std::int32_t>(neg ? -v : v);
}

inline std::int32_t int32_saturated(std::int64_t v) {
    constexpr std::int64_t max = std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(v > max ? max : v < -max ? -max : v);
}

struct text_groups {
    group_reader& in;

    group_reader::result next() { return in.next(); }
    bool failed() const { return in.failed(); }
    int code() const { return in.code(); }
    std::string_view text() const { return in.value_text(); }
    TRIFACET_NOINLINE double real() const { return in.value_coord(); }
    // After a real: the usual pairs of reals that follow, straight through.
    template <class SlotOf, class Put>
    void more_reals(SlotOf slot_of, Put put) const {
        in.usual_reals(slot_of, put);
    }
    int int16() const {
        const char* const end = in.value_end();
        return trifacet::int16(in.value(), end);
    }
    std::int32_t int32() const {
        const char* const end = in.value_end();
        return int32_saturated(in.value(), end);
    }
    void bad(entity_outcome& o) const {
        o.result = entity_outcome::status::bad_code;
        o.line = in.code_line();
    }
};

struct binary_groups {
    group_reader& in;

    group_reader::result next() { return in.next_binary(); }
    bool failed() const { return in.failed(); }
    int code() const { return in.code(); }
    std::string_view text() const { return in.binary_text(); }
    double real() const { return in.binary_real(); }
    template <class SlotOf, class Put>
    void more_reals(SlotOf slot_of, Put put) const {
        in.usual_binary_reals(slot_of, put);
    }
    int int16() const { return static_cast<std::int16_t>(in.binary_integer()); }
    std::int32_t int32() const { return int32_saturated(in.binary_integer()); }
    void bad(entity_outcome& o) const {
        o.result = entity_outcome::status::broken_binary;
        o.offset = in.code_offset();
    }
};

}  // namespace trifacet::entities
