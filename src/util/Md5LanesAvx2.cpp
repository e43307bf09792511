// Built with AVX2 code generation for this file alone; it is only called once the processor is known
// to have it. Everything here has internal linkage, so no function compiled for AVX2 can stand in for
// a library copy elsewhere.
#include "util/Md5LanesKernel.h"

#if defined(__x86_64__)
#include <immintrin.h>

namespace DarozEzud::md5lanes {

namespace {

struct Ops {
  using V = __m256i;
  static V Add(V a, V b) { return _mm256_add_epi32(a, b); }
  // The value as it is, hidden from the optimiser's regrouping of sums.
  static V Pin(V x) {
    __asm__("" : "+x"(x));
    return x;
  }
  static V Set(std::uint32_t k) { return _mm256_set1_epi32(static_cast<int>(k)); }
  template <int S>
  static V Rol(V x) {
    return _mm256_or_si256(_mm256_slli_epi32(x, S), _mm256_srli_epi32(x, 32 - S));
  }
  static V F(V b, V c, V d) { return _mm256_xor_si256(d, _mm256_and_si256(b, _mm256_xor_si256(c, d))); }
  static V G(V b, V c, V d) { return _mm256_xor_si256(c, _mm256_and_si256(d, _mm256_xor_si256(b, c))); }
  static V H(V b, V c, V d) { return _mm256_xor_si256(_mm256_xor_si256(b, c), d); }
  static V I(V b, V c, V d) {
    return _mm256_xor_si256(c, _mm256_or_si256(b, _mm256_xor_si256(d, _mm256_set1_epi32(-1))));
  }
};

// Rows are 8 lanes' eight words; the result holds word j of every lane in w[j].
inline void Transpose(const __m256i* r, __m256i* w) {
  __m256i a[8], b[8];
  for (int i = 0; i < 4; ++i) {
    a[2 * i] = _mm256_unpacklo_epi32(r[2 * i], r[2 * i + 1]);
    a[2 * i + 1] = _mm256_unpackhi_epi32(r[2 * i], r[2 * i + 1]);
  }
  // b[4k + m] holds, in its 128-bit half c, word 4c + m of lanes 4k .. 4k + 3.
  for (int k = 0; k < 2; ++k) {
    b[4 * k] = _mm256_unpacklo_epi64(a[4 * k], a[4 * k + 2]);
    b[4 * k + 1] = _mm256_unpackhi_epi64(a[4 * k], a[4 * k + 2]);
    b[4 * k + 2] = _mm256_unpacklo_epi64(a[4 * k + 1], a[4 * k + 3]);
    b[4 * k + 3] = _mm256_unpackhi_epi64(a[4 * k + 1], a[4 * k + 3]);
  }
  for (int m = 0; m < 4; ++m) {
    w[m] = _mm256_permute2x128_si256(b[m], b[4 + m], 0x20);
    w[4 + m] = _mm256_permute2x128_si256(b[m], b[4 + m], 0x31);
  }
}

}  // namespace

void BlocksAvx2(std::uint32_t* state, const std::uint8_t* const* data, std::size_t blocks) {
  __m256i s[4];
  for (int i = 0; i < 4; ++i) s[i] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(state + i * kAvx2Lanes));
  for (std::size_t k = 0; k < blocks; ++k) {
    __m256i r[8], w[16];
    for (int half = 0; half < 2; ++half) {
      for (std::size_t lane = 0; lane < kAvx2Lanes; ++lane) {
        r[lane] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data[lane] + 64 * k + 32 * half));
      }
      Transpose(r, w + 8 * half);
    }
    Block<Ops>(s, w);
  }
  for (int i = 0; i < 4; ++i) _mm256_storeu_si256(reinterpret_cast<__m256i*>(state + i * kAvx2Lanes), s[i]);
}

}  // namespace DarozEzud::md5lanes

#endif
