// The kernels: which one this build uses, and each one against the byte
// loops on random windows.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "kernels.h"
#include "number_fields.h"

namespace {

// The expected name follows the macros in this order: TRIFACET_PLAIN wins even where SSE2 is at
// hand, then TRIFACET_NO_SSE2 or a missing TRIFACET_HAVE_SSE2 gives words, and sse2 is what
// remains.
TEST(Kernel, TheBuildChoosesItsKernel) {
#if defined(TRIFACET_PLAIN)
    EXPECT_STREQ(trifacet::kernel::name, "plain");
#elif defined(TRIFACET_NO_SSE2) || !defined(TRIFACET_HAVE_SSE2)
    EXPECT_STREQ(trifacet::kernel::name, "words");
#else
    EXPECT_STREQ(trifacet::kernel::name, "sse2");
#endif
    // Not a check: it leaves in the test log which kernel, byte order and integer width this run
    // covered.
    std::printf("kernel: %s, %s-endian, 128-bit integers: %s\n", trifacet::kernel::name,
                trifacet::little_endian ? "little" : "big",
#if defined(TRIFACET_INT128)
                "yes"
#else
                "no"
#endif
    );
}

// Each kernel's operations as a type, so that one test can take them all.
#define KERNEL_OPS(ns)                                                                                  \
    struct ns##_ops {                                                                                   \
        static constexpr const char* name = trifacet::ns::name;                                         \
        static unsigned lf_mask16(const char* p) { return trifacet::ns::lf_mask16(p); }                \
        static unsigned line_end_mask16(const char* p) { return trifacet::ns::line_end_mask16(p); }    \
        static unsigned digit_mask16(const char* p) { return trifacet::ns::digit_mask16(p); }          \
        static unsigned point_mask16(const char* p) { return trifacet::ns::point_mask16(p); }          \
        static std::uint64_t load_le64(const char* p) { return trifacet::ns::load_le64(p); }           \
        static std::uint32_t load_le32(const char* p) { return trifacet::ns::load_le32(p); }           \
        static void store_le64(char* p, std::uint64_t v) { trifacet::ns::store_le64(p, v); }           \
        static std::uint64_t digits_value(const char* p, unsigned n) { return trifacet::ns::digits_value(p, n); } \
        static std::uint64_t number_value15(const char* e, unsigned nd, unsigned nfrac, bool point) {  \
            return trifacet::ns::number_value15(e, nd, nfrac, point);                                   \
        }                                                                                               \
        static void round_fixed4(const double* c, int n, double limit, double margin, std::int32_t* w,  \
                                 std::int32_t* f, unsigned& ok, unsigned& neg) {                       \
            trifacet::ns::round_fixed4(c, n, limit, margin, w, f, ok, neg);                             \
        }                                                                                               \
    }

// A namespace cannot be a template argument, hence a type per kernel. The plain kernel gets none,
// because the templates below call it directly as the reference.
KERNEL_OPS(words);
#if defined(TRIFACET_HAVE_SSE2)
// The guard asks whether the sse2 kernel can be compiled, not whether the build chose it. It must
// match the guard of the test that uses sse2_ops.
KERNEL_OPS(sse2);
#endif

// Bytes that the kernels tell apart, and their neighbours, often; anything
// else now and then.
char any_byte(std::mt19937_64& rng) {
    // In ASCII '/' and ':' stand just before '0' and just after '9', so a digit range that is off
    // by one shows up here.
    static const char often[] = "0123456789./:-+ \t\r\nEe";
    // One draw in four may be any of the 256 byte values, including those above 0x7f, where a
    // signed comparison would go wrong.
    if (rng() % 4 == 0) return static_cast<char>(rng() % 256);
    // The array's size counts its terminating zero, which the - 1 keeps out of the draw.
    return often[rng() % (sizeof often - 1)];
}

// Each kernel's operations on the same random windows as the byte loops'.
template <class K>
void same_as_plain_on_windows() {
    namespace plain = trifacet::plain;
    // A fixed seed gives the same windows on each run, so the window number in a failure message
    // can be found again.
    std::mt19937_64 rng(23);
    std::vector<char> buf(64);
    for (int i = 0; i < 200000; ++i) {
        for (char& c : buf) c = any_byte(rng);
        // The window is bytes 16 to 31 of 64. The numbers below end at offset 36 to 44, which
        // leaves at least 16 bytes before and after for a kernel that loads more than it needs.
        const char* p = buf.data() + 16;
        const std::string what = "window " + std::to_string(i) + " of kernel " + K::name;
        ASSERT_EQ(K::lf_mask16(p), plain::lf_mask16(p)) << what;
        ASSERT_EQ(K::line_end_mask16(p), plain::line_end_mask16(p)) << what;
        ASSERT_EQ(K::digit_mask16(p), plain::digit_mask16(p)) << what;
        ASSERT_EQ(K::point_mask16(p), plain::point_mask16(p)) << what;
        ASSERT_EQ(K::load_le64(p), plain::load_le64(p)) << what;
        ASSERT_EQ(K::load_le32(p), plain::load_le32(p)) << what;
        char a[8], b[8];
        const std::uint64_t w = rng();
        K::store_le64(a, w);
        plain::store_le64(b, w);
        ASSERT_EQ(std::memcmp(a, b, 8), 0) << what;
        // The memcmp shows only that both stores agree; reading the bytes back ties them to the
        // value itself.
        ASSERT_EQ(plain::load_le64(a), w) << what;

        // A number of 1 to 15 digits, or of 1 to 19 for digits_value, with
        // or without a point, ending anywhere in the window.
        char* const e = buf.data() + 17 + 19 + rng() % 8;
        // Nineteen digits are the most that fit in 64 bits whatever the digits are.
        const unsigned nd = 1 + static_cast<unsigned>(rng() % 19);
        // Filled backwards from e, so that e stays one past the last digit. The cast matters: a
        // negated unsigned k would wrap to a huge offset.
        for (unsigned k = 0; k < nd; ++k) e[-1 - static_cast<int>(k)] = static_cast<char>('0' + rng() % 10);
        ASSERT_EQ(K::digits_value(e - nd, nd), plain::digits_value(e - nd, nd)) << what;
        // Placing the point overwrites the digits, so this part has to follow the digits_value
        // check.
        if (nd <= 15) {
            const bool point = rng() % 2 == 0;
            // From 0 to nd digits after the point, so texts like "123." and ".123" both occur.
            const unsigned nfrac = point ? static_cast<unsigned>(rng() % (nd + 1)) : 0u;
            char* const end = e + (point ? 1 : 0);
            if (point) {
                // With "12345" and nfrac 2, "45" moves one byte up and the point takes its old
                // first place: "123.45", ending at e + 1. The ranges overlap, hence memmove.
                std::memmove(e - nfrac + 1, e - nfrac, nfrac);
                e[-static_cast<int>(nfrac)] = '.';
            }
            ASSERT_EQ(K::number_value15(end, nd, nfrac, point), plain::number_value15(end, nd, nfrac, point))
                << what << ": " << std::string(end - nd - (point ? 1 : 0), end);
        }
    }
}

// Doubles of every kind that the writer meets.
double any_double(std::mt19937_64& rng) {
    const double sign = rng() % 2 ? -1.0 : 1.0;
    switch (rng() % 6) {
        case 0: return sign * static_cast<double>(rng() % 2000000000) / 1000000.0;
        // Halfway between two multiples of 0.0001, as nearly as a double can be: 12345.5 / 10000
        // is 1.23455.
        case 1: return sign * (static_cast<double>(rng() % 2000000) + 0.5) / 10000.0;
        // The doubles right next to 99999999, below or above it.
        case 2: return sign * std::nextafter(99999999.0, rng() % 2 ? 0.0 : 1e300);
        case 3: {
            const double special[] = {std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN(),
                                      DBL_MAX, 0.0, 1e14, DBL_MIN, 4.9e-324};
            return sign * special[rng() % std::size(special)];
        }
        // Two draws in six take random bits as a double, which reaches huge, tiny and subnormal
        // values and NaNs.
        default: {
            double v;
            const std::uint64_t b = rng();
            std::memcpy(&v, &b, sizeof v);
            return v;
        }
    }
}

template <class K>
void rounds_as_plain() {
    std::mt19937_64 rng(29);
    for (int i = 0; i < 100000; ++i) {
        double c[12];
        for (double& v : c) v = any_double(rng);
        std::int32_t kw[12], kf[12], pw[12], pf[12];
        unsigned kok = 0, kneg = 0, pok = 0, pneg = 0;
        K::round_fixed4(c, 12, trifacet::fast_limit, trifacet::tie_margin, kw, kf, kok, kneg);
        trifacet::plain::round_fixed4(c, 12, trifacet::fast_limit, trifacet::tie_margin, pw, pf, pok, pneg);
        // Compared before the values, since the loop below takes pok as the mask of both kernels.
        ASSERT_EQ(kok, pok) << K::name;
        ASSERT_EQ(kneg, pneg) << K::name;
        for (int k = 0; k < 12; ++k) {
            // Bit k belongs to c[k]. Where it is clear, the kernels may leave different values in
            // w and f, so those are not compared.
            if ((pok >> k & 1) == 0) continue;
            ASSERT_EQ(kw[k], pw[k]) << K::name << " " << c[k];
            ASSERT_EQ(kf[k], pf[k]) << K::name << " " << c[k];
        }
    }
}

// A failed ASSERT leaves only the helper it stands in, so the rounding is still tested after a
// mismatch in the windows.
TEST(Kernel, WordsAsPlainOnRandomWindows) {
    same_as_plain_on_windows<words_ops>();
    rounds_as_plain<words_ops>();
}

#if defined(TRIFACET_HAVE_SSE2)
TEST(Kernel, Sse2AsPlainOnRandomWindows) {
    same_as_plain_on_windows<sse2_ops>();
    rounds_as_plain<sse2_ops>();
}
#endif

}  // namespace
