#pragma once
// The block kernels of the lane engine and the 64 steps of an MD5 block they share. The steps are
// written once for every lane width: `Ops` names the lane type (one word, or a vector of words) and
// its operations, so the scalar, AVX2 and AVX-512 kernels cannot differ in constants or order.
#include <cstddef>
#include <cstdint>
#include <utility>

namespace DarozEzud::md5lanes {

inline constexpr std::size_t kScalarLanes = 4;
inline constexpr std::size_t kAvx2Lanes = 8;
inline constexpr std::size_t kAvx512Lanes = 16;

// `blocks` 64-byte blocks of one message from `data`, added to its four chaining words.
void BlocksOne(std::uint32_t* state, const std::uint8_t* data, std::size_t blocks);
// Each wide kernel runs `blocks` 64-byte blocks of every one of its lanes. `state` holds the four
// chaining words word-major (word w of lane l at w * lanes + l); lane l reads its blocks from data[l]
// onwards.
#if defined(__x86_64__)
void BlocksAvx2(std::uint32_t* state, const std::uint8_t* const* data, std::size_t blocks);
void BlocksAvx512(std::uint32_t* state, const std::uint8_t* const* data, std::size_t blocks);
#endif

inline constexpr std::uint32_t kSine[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};

inline constexpr int kShift[64] = {7,  12, 17, 22, 7,  12, 17, 22, 7,  12, 17, 22, 7,  12, 17, 22,
                                   5,  9,  14, 20, 5,  9,  14, 20, 5,  9,  14, 20, 5,  9,  14, 20,
                                   4,  11, 16, 23, 4,  11, 16, 23, 4,  11, 16, 23, 4,  11, 16, 23,
                                   6,  10, 15, 21, 6,  10, 15, 21, 6,  10, 15, 21, 6,  10, 15, 21};

inline constexpr std::uint32_t kInitial[4] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};

constexpr int WordOfStep(int i) {
  return i < 16 ? i : i < 32 ? (5 * i + 1) % 16 : i < 48 ? (3 * i + 5) % 16 : (7 * i) % 16;
}

template <class Ops, int I>
[[gnu::always_inline]] inline void Step(typename Ops::V& a, typename Ops::V& b, typename Ops::V& c,
                                        typename Ops::V& d, const typename Ops::V* w) {
  using V = typename Ops::V;
  V f;
  if constexpr (I < 16) {
    f = Ops::F(b, c, d);
  } else if constexpr (I < 32) {
    f = Ops::G(b, c, d);
  } else if constexpr (I < 48) {
    f = Ops::H(b, c, d);
  } else {
    f = Ops::I(b, c, d);
  }
  // What does not depend on the previous step is summed first, off the chain of dependent steps; the
  // compiler is kept from regrouping the sum, which would put two additions on that chain.
  const V early = Ops::Pin(Ops::Add(a, Ops::Add(w[WordOfStep(I)], Ops::Set(kSine[I]))));
  const V sum = Ops::Add(early, f);
  const V next = Ops::Add(Ops::template Rol<kShift[I]>(sum), b);
  a = d;
  d = c;
  c = b;
  b = next;
}

template <class Ops, std::size_t... I>
[[gnu::always_inline]] inline void Steps(typename Ops::V& a, typename Ops::V& b, typename Ops::V& c,
                                         typename Ops::V& d, const typename Ops::V* w, std::index_sequence<I...>) {
  (Step<Ops, static_cast<int>(I)>(a, b, c, d, w), ...);
}

// One block of message words `w` added to the chaining words `s`.
template <class Ops>
[[gnu::always_inline]] inline void Block(typename Ops::V* s, const typename Ops::V* w) {
  typename Ops::V a = s[0], b = s[1], c = s[2], d = s[3];
  Steps<Ops>(a, b, c, d, w, std::make_index_sequence<64>{});
  s[0] = Ops::Add(s[0], a);
  s[1] = Ops::Add(s[1], b);
  s[2] = Ops::Add(s[2], c);
  s[3] = Ops::Add(s[3], d);
}

}  // namespace DarozEzud::md5lanes
