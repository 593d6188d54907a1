// Platform switches: SIMD, 128-bit integers, byte order and inlining. The
// only header that reads the compiler's own macros.
#pragma once

#include <bit>
#include <cfloat>
#include <cstdint>

// Every conversion relies on doubles rounded to double precision at each
// step; the x87 unit of 32-bit x86 keeps more (build with -msse2
// -mfpmath=sse there).
#if defined(FLT_EVAL_METHOD) && FLT_EVAL_METHOD > 0
#error "trifacet needs double arithmetic in double precision (on 32-bit x86: -msse2 -mfpmath=sse)"
#endif

// SSE2 where every intrinsic that the kernels use exists: x86-64, and
// 32-bit x86 built with SSE2.
#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#define TRIFACET_HAVE_SSE2 1
#include <emmintrin.h>
#endif
// The 64-bit moves between SSE2 registers and general ones: x86-64 only.
#if defined(TRIFACET_HAVE_SSE2) && (defined(__x86_64__) || defined(_M_X64))
#define TRIFACET_SSE2_64 1
#endif

// Exact 128-bit products and quotients, for mantissas of 16 to 19 digits.
#if defined(__SIZEOF_INT128__)
#define TRIFACET_INT128 1
#endif

// For the few small functions of the per-line path that compilers do not
// inline on their own, and the rare paths that they should not inline there.
#if defined(__GNUC__) || defined(__clang__)
#define TRIFACET_ALWAYS_INLINE [[gnu::always_inline]] inline
#define TRIFACET_NOINLINE [[gnu::noinline]]
#define TRIFACET_UNROLL_12 _Pragma("GCC unroll 12")
#define TRIFACET_PREFETCH(p) __builtin_prefetch(p)
#elif defined(_MSC_VER)
#define TRIFACET_ALWAYS_INLINE __forceinline
#define TRIFACET_NOINLINE __declspec(noinline)
#define TRIFACET_UNROLL_12
#define TRIFACET_PREFETCH(p) ((void)(p))
#else
#define TRIFACET_ALWAYS_INLINE inline
#define TRIFACET_NOINLINE
#define TRIFACET_UNROLL_12
#define TRIFACET_PREFETCH(p) ((void)(p))
#endif

namespace trifacet {

inline constexpr bool little_endian = std::endian::native == std::endian::little;

// Compilers turn this into their one byte-swap instruction.
constexpr std::uint64_t byteswap64(std::uint64_t v) {
    v = (v & 0x00000000ffffffffu) << 32 | v >> 32;
    v = (v & 0x0000ffff0000ffffu) << 16 | (v >> 16 & 0x0000ffff0000ffffu);
    return (v & 0x00ff00ff00ff00ffu) << 8 | (v >> 8 & 0x00ff00ff00ff00ffu);
}

constexpr std::uint32_t byteswap32(std::uint32_t v) {
    v = (v & 0x0000ffffu) << 16 | v >> 16;
    return (v & 0x00ff00ffu) << 8 | (v >> 8 & 0x00ff00ffu);
}

}  // namespace trifacet
