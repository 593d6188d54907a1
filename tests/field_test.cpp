// Number fields: "%.4f" exactly, case by case and against snprintf.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "face.h"
#include "string_sink.h"

namespace {

std::string field(double v) {
    char buf[trifacet::max_field];
    return std::string(buf, trifacet::put_field(buf, v));
}

std::string printf_field(double v) {
    char buf[512];
    std::snprintf(buf, sizeof buf, "%.4f", v);
    return buf;
}

double from_bits(std::uint64_t b) {
    double v;
    std::memcpy(&v, &b, sizeof v);
    return v;
}

void verify(double v, const char* expected) {
    EXPECT_EQ(field(v), expected) << "value " << v;
}

TEST(NumberField, Table) {
    verify(0.0, "0.0000");
    verify(-0.0, "-0.0000");
    verify(-0.00004, "-0.0000");
    verify(0.00005, "0.0001");   // the double is just above the tie
    verify(1.00005, "1.0001");   // just above
    verify(2.00005, "2.0000");   // just below
    verify(0.03125, "0.0312");   // exact tie, to even
    verify(0.09375, "0.0938");   // exact tie, to even
    verify(9.99995, "10.0000");  // just above
    verify(-1.25, "-1.2500");
    verify(1e13, "10000000000000.0000");
    verify(1.5, "1.5000");
    verify(-59.550893, "-59.5509");
    verify(123456.789, "123456.7890");
    verify(99999999999999.98, "99999999999999.9844");
    verify(std::numeric_limits<double>::denorm_min(), "0.0000");
    verify(-std::numeric_limits<double>::denorm_min(), "-0.0000");
    verify(DBL_MIN, "0.0000");
}

TEST(NumberField, LargeAndNonFinite) {
    verify(1e14, "100000000000000.0000");
    verify(-1e14, "-100000000000000.0000");
    verify(123456789012345.671875, "123456789012345.6719");
    verify(1e22, "10000000000000000000000.0000");
    verify(1e23, "99999999999999991611392.0000");
    EXPECT_EQ(field(DBL_MAX), printf_field(DBL_MAX));
    EXPECT_EQ(field(-DBL_MAX), printf_field(-DBL_MAX));
    EXPECT_EQ(field(DBL_MAX).size(), 314u);
    verify(std::numeric_limits<double>::infinity(), "+INF");
    verify(-std::numeric_limits<double>::infinity(), "-INF");
    verify(std::numeric_limits<double>::quiet_NaN(), "+NAN");
    verify(-std::numeric_limits<double>::quiet_NaN(), "-NAN");
    verify(from_bits(0x7ff0000000000001ull), "+NAN");  // signalling
}

// Ties to even on exact half-way values k/2 * 10^-4 ... that doubles hold:
// multiples of 2^-5 have at most five binary fraction digits, and those
// ending in 5 in the fifth decimal are exact ties.
TEST(NumberField, ExactTiesGoToEven) {
    for (int k = -20000; k <= 20000; ++k) {
        const double v = k / 32.0;
        ASSERT_EQ(field(v), printf_field(v)) << v;
        const double w = 1e9 + k / 32.0;
        ASSERT_EQ(field(w), printf_field(w)) << w;
    }
}

TEST(NumberField, MatchesSnprintfOnRandomDoubles) {
    std::mt19937_64 rng(1);
    for (int i = 0; i < 2000000; ++i) {
        // Random bits with the exponent drawn from 2^-30 .. 2^47, below 10^14.
        std::uint64_t b = rng();
        const std::uint64_t exp = 1023 - 30 + rng() % 77;
        b = (b & 0x800fffffffffffffull) | (exp << 52);
        const double v = from_bits(b);
        if (!(std::fabs(v) < 1e14)) continue;
        ASSERT_EQ(field(v), printf_field(v)) << std::hexfloat << v;
    }
}

TEST(NumberField, MatchesSnprintfNearHalfWayDecimals) {
    std::mt19937_64 rng(2);
    for (int i = 0; i < 300000; ++i) {
        // d.dddd5 in decimal, and its neighbouring doubles.
        const double base = static_cast<double>(rng() % 100000000000ull) / 10000.0 + 0.00005;
        double v = base;
        for (int step = 0; step < 3; ++step) {
            ASSERT_EQ(field(v), printf_field(v)) << std::hexfloat << v;
            ASSERT_EQ(field(-v), printf_field(-v)) << std::hexfloat << -v;
            v = std::nextafter(v, step == 0 ? 0.0 : 1e15);
        }
    }
}

TEST(NumberField, MatchesSnprintfOnEveryMagnitude) {
    std::mt19937_64 rng(5);
    for (int i = 0; i < 50000; ++i) {
        const double v = from_bits(rng());
        if (std::isnan(v) || std::isinf(v)) continue;
        ASSERT_EQ(field(v), printf_field(v)) << std::hexfloat << v;
    }
}

}  // namespace

namespace {

using trifacet_test::append;

// A value of every kind the triangle writer meets: ordinary coordinates,
// ties and their neighbours, the ends of the fast ranges, zeros, non-finite
// values and anything at all.
double any_value(std::mt19937_64& rng) {
    const double sign = rng() % 2 ? -1.0 : 1.0;
    switch (rng() % 8) {
        case 0: return sign * static_cast<double>(rng() % 2000000000) / 1000000.0;
        case 1: {
            const double tie = (static_cast<double>(rng() % 2000000) + 0.5) / 10000.0;
            return sign * std::nextafter(tie, rng() % 3 == 0 ? 0.0 : rng() % 2 ? tie : 1e300);
        }
        case 2: return sign * std::nextafter(99999999.0, rng() % 2 ? 0.0 : 1e300) * (rng() % 2 ? 1.0 : 1.0000001);
        case 3: return sign * (static_cast<double>(rng() % 100000) + 0.99995 + static_cast<double>(rng() % 3) * 1e-9);
        case 4: return rng() % 2 ? -0.0 : 0.0;
        case 5: {
            const double special[] = {std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN(),
                                      DBL_MAX, 1e14, 1e15, DBL_MIN, 4.9e-324};
            return sign * special[rng() % std::size(special)];
        }
        case 6: return sign * std::ldexp(static_cast<double>(rng() % (1ull << 53)), -static_cast<int>(rng() % 80));
        default: return from_bits(rng());
    }
}

}  // namespace

TEST(WriteFace, WritesEveryCornerAsSnprintfDoes) {
    std::mt19937_64 rng(17);
    for (int n = 0; n < 300000; ++n) {
        trifacet::face f{};
        double* const c[] = {&f.x1, &f.y1, &f.z1, &f.x2, &f.y2, &f.z2,
                             &f.x3, &f.y3, &f.z3, &f.x4, &f.y4, &f.z4};
        for (double* v : c) *v = any_value(rng);
        f.npnts = static_cast<std::int16_t>(rng() % 2 ? 4 : 3);
        std::string raw;
        {
            trifacet::raw_writer out(append, &raw, trifacet::raw_writer::max_reserve);
            trifacet::write_face(f, out);
            out.flush();
        }
        // snprintf is the reference, apart from the words of the values that
        // are not finite.
        auto text = [](double v) {
            if (std::isinf(v)) return std::string(v < 0 ? "-INF" : "+INF");
            if (std::isnan(v)) return std::string(std::signbit(v) ? "-NAN" : "+NAN");
            return printf_field(v);
        };
        auto corner = [&](int k) {
            return text(*c[3 * k]) + " " + text(*c[3 * k + 1]) + " " + text(*c[3 * k + 2]) + "\r\n";
        };
        std::string expected = corner(0) + corner(1) + corner(2) + "\r\n";
        if (f.npnts == 4) expected += corner(0) + corner(2) + corner(3) + "\r\n";
        ASSERT_EQ(raw, expected);
    }
}
