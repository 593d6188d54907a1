// Integer and coordinate parsing, case by case and against strtod.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "face.h"

namespace {

using trifacet::parse_coord;
using trifacet::parse_int16;

// The pointer pair carries the length, so a text may be empty or hold a zero byte, and the end
// pointer rather than a terminator bounds the read.
std::int16_t int16_of(const std::string& s) { return parse_int16(s.data(), s.data() + s.size()); }
double coord_of(const std::string& s) { return parse_coord(s.data(), s.data() + s.size()); }

std::uint64_t bits_of(double v) {
    std::uint64_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

TEST(ParseInt16, Table) {
    auto verify = [](const std::string& text, int expected) {
        EXPECT_EQ(int16_of(text), expected) << "text: \"" << text << "\"";
    };
    verify("8", 8);
    verify("  8", 8);
    verify("\t8\r\n", 8);
    verify("\r\n\v\f 8", 8);
    verify("+8", 8);
    verify("008", 8);
    verify("10.5", 10);
    verify("12ABC", 12);
    verify("7x", 7);
    verify("-3", -3);
    verify("", 0);
    verify("\r\n", 0);
    verify("abc", 0);
    verify("- 5", 0);
    verify("+-5", 0);
    verify("--5", 0);
    verify(std::string("\0" "8", 2), 0);
    // The explicit length keeps the text past the zero byte, and the split literal prevents an
    // octal escape from swallowing the 2. The digits end at the zero byte.
    verify(std::string("1\0" "2", 3), 1);
    verify("32767", 32767);
    // Values outside the 16-bit range wrap modulo 65536 instead of saturating: 32768 - 65536 =
    // -32768, and below, 65546 - 65536 = 10 and -65535 + 65536 = 1.
    verify("32768", -32768);
    verify("65535", -1);
    verify("65536", 0);
    verify("65546", 10);
    verify("-65535", 1);
    verify("-65537", -1);
    verify("-32768", -32768);
    verify("-32769", 32767);
    // Too large for 64 bits, yet the low sixteen bits must still come out right: the remainder
    // modulo 65536 is 2770, and the minus sign negates it.
    verify("123456789012345678901234567890", 2770);
    verify("-123456789012345678901234567890", -2770);
}

TEST(ParseInt16, WrapsLikeLowSixteenBitsOfTheDecimalValue) {
    std::mt19937_64 rng(7);
    for (int i = 0; i < 100000; ++i) {
        const long long v = static_cast<long long>(rng() % 2000000000001ull) - 1000000000000ll;
        // Going through the unsigned type reduces modulo 65536 by rule, also for negative v:
        // -65537 gives 65535, which reads as -1 in the signed type.
        const auto expected = static_cast<std::int16_t>(static_cast<std::uint16_t>(v));
        ASSERT_EQ(int16_of(std::to_string(v)), expected) << v;
    }
}

void verify(const std::string& text, double expected) {
    const double got = coord_of(text);
    // A NaN has many bit patterns, so only its being NaN and its sign are checked.
    if (std::isnan(expected)) {
        EXPECT_TRUE(std::isnan(got)) << "text: \"" << text << "\"";
        EXPECT_EQ(std::signbit(got), std::signbit(expected)) << "text: \"" << text << "\"";
    } else {
        EXPECT_EQ(bits_of(got), bits_of(expected))
            << "text: \"" << text << "\" got " << got << " expected " << expected;
    }
}

TEST(ParseCoord, PlainDecimal) {
    verify("1.5E+3", 1500.0);
    verify("1.5e+3", 1500.0);
    verify("1.5E3", 1500.0);
    verify("15E-1", 1.5);
    verify(".5", 0.5);
    verify("5.", 5.0);
    verify("15E", 15.0);
    verify("15E+", 15.0);
    verify("15E-x", 15.0);
    verify("1,5", 1.0);
    verify("1.5.5", 1.5);
    verify("-0", -0.0);
    verify("-0.000", -0.0);
    verify("+0", 0.0);
    verify("  \r", 0.0);
    verify("", 0.0);
    verify("\r\n", 0.0);
    verify(".", 0.0);
    // Without a digit there is no number, and the minus sign is lost with it: the result is +0.0,
    // whereas -0 above keeps its sign.
    verify("-.", 0.0);
    verify("-", 0.0);
    verify("- 1", 0.0);
    verify("abc", 0.0);
    verify("  -12.75\r\n", -12.75);
    verify("\t+2.25", 2.25);
    verify("-59.550893", -59.550893);
    verify("123.456789", 123.456789);
    verify("1.00005", 1.00005);
    verify(std::string("1.5\0" "7", 5), 1.5);
    verify("0000000000000000000000000000000001.5", 1.5);
    verify("0.000000000000000000000000000000000000000000001", 1e-45);
    verify("1e0000000000000000000000000000000000000000000000000000000000000000000001", 10.0);
}

TEST(ParseCoord, SpecialWords) {
    constexpr double inf = std::numeric_limits<double>::infinity();
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    verify("+INF", inf);
    verify("-INF", -inf);
    verify(" -INFINITY", -inf);
    verify("+NAN", nan);
    verify("-NAN", -nan);
    verify("INF", 0.0);
    verify("NAN", 0.0);
    verify("+inf", 0.0);
    verify("-nan", 0.0);
    verify("+IN", 0.0);
    verify("0x10", 0.0);
    // Hexadecimal is not read: the digit 0 is taken, the x ends the number, and the minus sign
    // makes it -0.0. strtod would give -8 here.
    verify("-0x1p3", -0.0);
}

TEST(ParseCoord, RangeEnds) {
    verify("1e308", 1e308);
    verify("1.7976931348623157e308", DBL_MAX);
    verify("1.7976931348623159e308", DBL_MAX);  // would round to infinity
    verify("1e400", DBL_MAX);
    verify("-1e400", -DBL_MAX);
    verify("1E999999999", DBL_MAX);
    // This exponent does not fit a 64-bit integer; an accumulator that wrapped could turn the
    // overflow into a small value.
    verify("-1E99999999999999999999999999", -DBL_MAX);
    verify("2.2250738585072014e-308", DBL_MIN);
    verify("4.9406564584124654e-324", std::numeric_limits<double>::denorm_min());
    // Half of the smallest subnormal is about 2.47e-324: 3e-324 lies above it and rounds up to the
    // subnormal, 2e-324 lies below and becomes zero.
    verify("3e-324", std::numeric_limits<double>::denorm_min());
    verify("2e-324", 0.0);
    verify("1e-400", 0.0);
    verify("-1e-400", -0.0);
    verify("1E-999999999", 0.0);
    // A zero mantissa stays zero whatever the exponent; clamping on the exponent alone would give
    // DBL_MAX.
    verify("0E999999999", 0.0);
}

TEST(ParseCoord, EveryDigitCounts) {
    // 1 + 2^-53 is the tie between 1 and the next double: even wins...
    verify("1.00000000000000011102230246251565404236316680908203125", 1.0);
    // ...and any digit beyond it decides upward.
    verify("1.000000000000000111022302462515654042363166809082031251", 1.0 + DBL_EPSILON);
    // 2^53 + 1 is a tie too; a cut after 18 digits would miss the last 1.
    verify("9007199254740993", 9007199254740992.0);
    verify("9007199254740993.00000000001", 9007199254740994.0);
    verify("900719925474099300000000000001e-14", 9007199254740994.0);
    std::string thousand(1000, '7');
    EXPECT_EQ(coord_of(thousand), DBL_MAX);
    EXPECT_EQ(coord_of("0." + thousand), std::strtod(("0." + thousand).c_str(), nullptr));
    EXPECT_EQ(coord_of(thousand + "e-990"), std::strtod((thousand + "e-990").c_str(), nullptr));
}

// strtod in the C locale is the exact reference; its overflow to infinity is
// read here as the largest double.
double reference(const std::string& s) {
    // Serves as a reference for plain decimal text only: strtod also reads INF without a sign and
    // hexadecimal, which parse_coord turns into zero.
    const double r = std::strtod(s.c_str(), nullptr);
    if (std::isinf(r)) return std::copysign(DBL_MAX, r);
    return r;
}

std::string random_decimal(std::mt19937_64& rng) {
    std::string s;
    switch (rng() % 3) {
        case 0: s += '-'; break;
        case 1: s += '+'; break;
        default: break;
    }
    const int ndigits = 1 + static_cast<int>(rng() % 25);
    // Ranges from -1 to ndigits: -1 never matches in the loop and gives no point, 0 puts it before
    // the first digit, and ndigits puts it after the last.
    const int point = static_cast<int>(rng() % static_cast<unsigned>(ndigits + 2)) - 1;
    for (int i = 0; i < ndigits; ++i) {
        if (i == point) s += '.';
        // Runs of zeros and nines reach the rounding boundaries.
        const unsigned kind = static_cast<unsigned>(rng() % 4);
        s += kind == 0 ? '0' : kind == 1 ? '9' : static_cast<char>('0' + rng() % 10);
    }
    if (point == ndigits) s += '.';
    if (rng() % 2) {
        s += (rng() % 2) ? 'E' : 'e';
        if (rng() % 2) s += (rng() % 2) ? '-' : '+';
        // Exponents below 30 keep the value well inside the range of a double; those up to 339
        // push some past overflow or underflow.
        s += std::to_string(rng() % 2 ? rng() % 30 : rng() % 340);
    }
    return s;
}

TEST(ParseCoord, MatchesStrtodOnRandomDecimals) {
    std::mt19937_64 rng(42);
    for (int i = 0; i < 1000000; ++i) {
        const std::string s = random_decimal(rng);
        ASSERT_EQ(bits_of(coord_of(s)), bits_of(reference(s))) << "text: " << s;
    }
}

TEST(ParseCoord, MatchesStrtodOnSixDecimalCoordinates) {
    std::mt19937_64 rng(3);
    char buf[64];
    for (int i = 0; i < 1000000; ++i) {
        // From -1000000 to 999999. The sign comes from the whole part alone, so values between -1
        // and 0 do not occur here.
        const long long whole = static_cast<long long>(rng() % 2000000) - 1000000;
        const unsigned frac = static_cast<unsigned>(rng() % 1000000);
        std::snprintf(buf, sizeof buf, "%lld.%06u", whole, frac);
        ASSERT_EQ(bits_of(coord_of(buf)), bits_of(reference(buf))) << "text: " << buf;
    }
}

// Mantissas of 16 to 19 digits at the magnitudes of drawings, as shortest
// round-trip output writes them, and ties among them.
TEST(ParseCoord, MatchesStrtodOnLongMantissas) {
    verify("9007199254740993.0", 9007199254740992.0);   // 2^53 + 1: a tie, to even
    verify("9007199254740995.0", 9007199254740996.0);   // a tie, to even upward
    verify("18014398509481986", 18014398509481984.0);   // 2^54 + 2: a tie, to even
    verify("18014398509481987", 18014398509481988.0);
    verify("1844674407370955161.5", 1844674407370955161.5);
    std::mt19937_64 rng(13);
    std::uniform_real_distribution<double> exponent(-4.0, 8.0);
    char buf[64];
    for (int i = 0; i < 500000; ++i) {
        const double v = std::pow(10.0, exponent(rng)) * (rng() % 2 ? -1.0 : 1.0);
        std::snprintf(buf, sizeof buf, "%.*g", 16 + static_cast<int>(rng() % 4), v);
        ASSERT_EQ(bits_of(coord_of(buf)), bits_of(reference(buf))) << "text: " << buf;
    }
}

TEST(ParseCoord, RoundTripsEveryDoubleFromItsShortestAndLongForms) {
    std::mt19937_64 rng(11);
    char buf[64];
    for (int i = 0; i < 300000; ++i) {
        double v;
        const std::uint64_t b = rng();
        std::memcpy(&v, &b, sizeof v);
        if (!std::isfinite(v)) continue;
        std::snprintf(buf, sizeof buf, "%.17g", v);
        // Seventeen significant digits identify a double uniquely, so the result must be v itself
        // and needs no strtod.
        ASSERT_EQ(bits_of(coord_of(buf)), bits_of(v)) << buf;
        std::snprintf(buf, sizeof buf, "%.25e", v);
        ASSERT_EQ(bits_of(coord_of(buf)), bits_of(reference(buf))) << buf;
    }
}

}  // namespace
