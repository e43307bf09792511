// Built with AVX-512 code generation for this file alone; it is only called once the processor is
// known to have it. Everything here has internal linkage, so no function compiled for AVX-512 can
// stand in for a library copy elsewhere.
#include "util/Md5LanesKernel.h"

#if defined(__x86_64__)
#if defined(__GNUC__) && !defined(__clang__)
// GCC 12 takes the deliberately undefined pass-through value inside its own AVX-512 shuffles for an
// uninitialised read.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <immintrin.h>

namespace DarozEzud::md5lanes {

namespace {

struct Ops {
  using V = __m512i;
  static V Add(V a, V b) { return _mm512_add_epi32(a, b); }
  // The value as it is, hidden from the optimiser's regrouping of sums.
  static V Pin(V x) {
    __asm__("" : "+v"(x));
    return x;
  }
  static V Set(std::uint32_t k) { return _mm512_set1_epi32(static_cast<int>(k)); }
  template <int S>
  static V Rol(V x) {
    return _mm512_rol_epi32(x, S);
  }
  // Three-input logic: each immediate is the truth table of the round function of (b, c, d).
  static V F(V b, V c, V d) { return _mm512_ternarylogic_epi32(b, c, d, 0xCA); }
  static V G(V b, V c, V d) { return _mm512_ternarylogic_epi32(b, c, d, 0xE4); }
  static V H(V b, V c, V d) { return _mm512_ternarylogic_epi32(b, c, d, 0x96); }
  static V I(V b, V c, V d) { return _mm512_ternarylogic_epi32(b, c, d, 0x39); }
};

// Rows are the 16 lanes' blocks, 16 words each; the result holds word j of every lane in w[j].
inline void Transpose(const __m512i* r, __m512i* w) {
  __m512i a[16], b[16];
  for (int i = 0; i < 8; ++i) {
    a[2 * i] = _mm512_unpacklo_epi32(r[2 * i], r[2 * i + 1]);
    a[2 * i + 1] = _mm512_unpackhi_epi32(r[2 * i], r[2 * i + 1]);
  }
  // b[4k + m] holds, in its 128-bit part c, word 4c + m of lanes 4k .. 4k + 3.
  for (int k = 0; k < 4; ++k) {
    b[4 * k] = _mm512_unpacklo_epi64(a[4 * k], a[4 * k + 2]);
    b[4 * k + 1] = _mm512_unpackhi_epi64(a[4 * k], a[4 * k + 2]);
    b[4 * k + 2] = _mm512_unpacklo_epi64(a[4 * k + 1], a[4 * k + 3]);
    b[4 * k + 3] = _mm512_unpackhi_epi64(a[4 * k + 1], a[4 * k + 3]);
  }
  for (int m = 0; m < 4; ++m) {
    const __m512i u0 = _mm512_shuffle_i32x4(b[m], b[4 + m], 0x44);
    const __m512i u1 = _mm512_shuffle_i32x4(b[m], b[4 + m], 0xEE);
    const __m512i u2 = _mm512_shuffle_i32x4(b[8 + m], b[12 + m], 0x44);
    const __m512i u3 = _mm512_shuffle_i32x4(b[8 + m], b[12 + m], 0xEE);
    w[m] = _mm512_shuffle_i32x4(u0, u2, 0x88);
    w[4 + m] = _mm512_shuffle_i32x4(u0, u2, 0xDD);
    w[8 + m] = _mm512_shuffle_i32x4(u1, u3, 0x88);
    w[12 + m] = _mm512_shuffle_i32x4(u1, u3, 0xDD);
  }
}

}  // namespace

void BlocksAvx512(std::uint32_t* state, const std::uint8_t* const* data, std::size_t blocks) {
  __m512i s[4];
  for (int i = 0; i < 4; ++i) s[i] = _mm512_loadu_si512(state + i * kAvx512Lanes);
  for (std::size_t k = 0; k < blocks; ++k) {
    __m512i r[16], w[16];
    for (std::size_t lane = 0; lane < kAvx512Lanes; ++lane) r[lane] = _mm512_loadu_si512(data[lane] + 64 * k);
    Transpose(r, w);
    Block<Ops>(s, w);
  }
  for (int i = 0; i < 4; ++i) _mm512_storeu_si512(state + i * kAvx512Lanes, s[i]);
}

}  // namespace DarozEzud::md5lanes

#endif
