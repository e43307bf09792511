#include "util/Md5Lanes.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "util/Exceptions.h"
#include "util/Hex.h"
#include "util/Md5LanesKernel.h"
#include "util/StringFormat.h"

namespace DarozEzud {

namespace md5lanes {

namespace {

struct ScalarOps {
  using V = std::uint32_t;
  static V Add(V a, V b) { return a + b; }
  // The value as it is, hidden from the optimiser's regrouping of sums.
  static V Pin(V x) {
    __asm__("" : "+r"(x));
    return x;
  }
  static V Set(std::uint32_t k) { return k; }
  template <int S>
  static V Rol(V x) {
    return (x << S) | (x >> (32 - S));
  }
  static V F(V b, V c, V d) { return d ^ (b & (c ^ d)); }
  static V G(V b, V c, V d) { return c ^ (d & (b ^ c)); }
  static V H(V b, V c, V d) { return b ^ c ^ d; }
  static V I(V b, V c, V d) { return c ^ (b | ~d); }
};

}  // namespace

void BlocksOne(std::uint32_t* state, const std::uint8_t* data, std::size_t blocks) {
  for (std::size_t k = 0; k < blocks; ++k) {
    const std::uint8_t* block = data + 64 * k;
    std::uint32_t w[16];
    // Words are little-endian whatever the processor's order.
    for (int j = 0; j < 16; ++j) {
      w[j] = static_cast<std::uint32_t>(block[4 * j]) | static_cast<std::uint32_t>(block[4 * j + 1]) << 8 |
             static_cast<std::uint32_t>(block[4 * j + 2]) << 16 | static_cast<std::uint32_t>(block[4 * j + 3]) << 24;
    }
    Block<ScalarOps>(state, w);
  }
}

}  // namespace md5lanes

namespace {

// Read per lane and call: large enough that reading costs little beside hashing, small enough that
// 16 lanes add little to a process's memory.
constexpr std::size_t kPieceBytes = 4 * 1024;
// The padding of a message's last piece: the 0x80 byte, zeros, and the 8-byte bit length.
constexpr std::size_t kPaddingRoom = 128;

}  // namespace

bool Md5Lanes::Supported(Kernel kernel) {
  switch (kernel) {
    case Kernel::Scalar: return true;
#if defined(__x86_64__)
    case Kernel::Avx2: return __builtin_cpu_supports("avx2");
    case Kernel::Avx512: return __builtin_cpu_supports("avx512f");
#else
    case Kernel::Avx2:
    case Kernel::Avx512: return false;
#endif
  }
  return false;
}

Md5Lanes::Kernel Md5Lanes::Best() {
  static const Kernel best = Supported(Kernel::Avx512) ? Kernel::Avx512
                             : Supported(Kernel::Avx2) ? Kernel::Avx2
                                                       : Kernel::Scalar;
  return best;
}

std::size_t Md5Lanes::LaneCount(Kernel kernel) {
  switch (kernel) {
    case Kernel::Scalar: return md5lanes::kScalarLanes;
    case Kernel::Avx2: return md5lanes::kAvx2Lanes;
    case Kernel::Avx512: return md5lanes::kAvx512Lanes;
  }
  return md5lanes::kScalarLanes;
}

const char* Md5Lanes::NameOf(Kernel kernel) {
  switch (kernel) {
    case Kernel::Scalar: return "scalar";
    case Kernel::Avx2: return "AVX2";
    case Kernel::Avx512: return "AVX-512";
  }
  return "unknown";
}

Md5Lanes::Md5Lanes(Kernel kernel) : _pieces(nullptr, Unmap{0}) {
  if (!Supported(kernel)) throw ArgumentException(Format("This processor cannot run the {0} MD5 kernel", NameOf(kernel)));
#if defined(__x86_64__)
  if (kernel == Kernel::Avx2) _blocks = &md5lanes::BlocksAvx2;
  if (kernel == Kernel::Avx512) _blocks = &md5lanes::BlocksAvx512;
#endif
  const std::size_t lanes = LaneCount(kernel);
  _lanes.resize(lanes);
  const std::size_t bytes = lanes * (kPieceBytes + kPaddingRoom);
  void* mapped = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) throw std::bad_alloc();
  _pieces = std::unique_ptr<std::uint8_t[], Unmap>(static_cast<std::uint8_t*>(mapped), Unmap{bytes});
  for (std::size_t i = 0; i < lanes; ++i) _lanes[i].piece = _pieces.get() + i * (kPieceBytes + kPaddingRoom);
  _state.resize(4 * lanes);
  _data.resize(lanes);
}

Md5Lanes::~Md5Lanes() = default;

void Md5Lanes::Unmap::operator()(std::uint8_t* pieces) const { ::munmap(pieces, bytes); }

void Md5Lanes::Add(Message& message) {
  const auto free = std::find_if(_lanes.begin(), _lanes.end(), [](const Lane& lane) { return lane.message == nullptr; });
  if (free == _lanes.end()) throw InvalidOperationException("Every MD5 lane is busy");
  const auto index = static_cast<std::size_t>(free - _lanes.begin());
  free->message = &message;
  free->read = 0;
  free->blocks = 0;
  free->at = 0;
  free->last = false;
  message.digest.clear();
  message.error = nullptr;
  for (int i = 0; i < 4; ++i) _state[i * _lanes.size() + index] = md5lanes::kInitial[i];
  ++_busy;
}

bool Md5Lanes::Refill(std::size_t index) {
  Lane& lane = _lanes[index];
  Message& message = *lane.message;
  const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(message.length - lane.read, kPieceBytes));
  std::uint8_t* piece = lane.piece;
  try {
    for (std::size_t got = 0; got < want;) {
      const std::size_t more = message.read(lane.read + got, std::span<std::uint8_t>(piece + got, want - got));
      if (more == 0) {
        throw IOException(Format("The data ended at byte {0} of {1}", lane.read + got, message.length));
      }
      got += std::min(more, want - got);
    }
  } catch (...) {
    message.error = std::current_exception();
    return false;
  }
  lane.read += want;
  lane.at = 0;
  if (lane.read < message.length) {
    lane.blocks = want / 64;
    return true;
  }
  std::size_t end = want;
  piece[end++] = 0x80;
  while (end % 64 != 56) piece[end++] = 0;
  const std::uint64_t bits = message.length * 8;
  for (int i = 0; i < 8; ++i) piece[end++] = static_cast<std::uint8_t>(bits >> (8 * i));
  lane.blocks = end / 64;
  lane.last = true;
  return true;
}

void Md5Lanes::Finish(std::size_t index, std::vector<Message*>& done) {
  Lane& lane = _lanes[index];
  Message& message = *lane.message;
  if (!message.error) {
    // The chaining words, each little-endian, are the digest.
    std::uint8_t digest[16];
    for (std::size_t word = 0; word < 4; ++word) {
      const std::uint32_t value = _state[word * _lanes.size() + index];
      for (std::size_t byte = 0; byte < 4; ++byte) digest[4 * word + byte] = static_cast<std::uint8_t>(value >> (8 * byte));
    }
    message.digest = LowerHex(digest);
  }
  lane.message = nullptr;
  --_busy;
  done.push_back(&message);
}

void Md5Lanes::Run(std::vector<Message*>& done) {
  for (std::size_t i = 0; i < _lanes.size(); ++i) {
    Lane& lane = _lanes[i];
    if (lane.message != nullptr && lane.at == lane.blocks && !Refill(i)) Finish(i, done);
  }
  if (_busy == 0) return;
  std::size_t run = SIZE_MAX;
  const std::uint8_t* any = nullptr;
  for (const Lane& lane : _lanes) {
    if (lane.message == nullptr) continue;
    run = std::min(run, lane.blocks - lane.at);
    any = lane.piece + 64 * lane.at;
  }
  // A wide kernel costs the same however few of its lanes are busy, and one lane alone runs faster
  // on the scalar steps; so do the lanes of a processor without a wide kernel.
  if (_blocks == nullptr || _busy == 1) {
    const std::size_t lanes = _lanes.size();
    for (std::size_t i = 0; i < lanes; ++i) {
      if (_lanes[i].message == nullptr) continue;
      std::uint32_t s[4];
      for (std::size_t w = 0; w < 4; ++w) s[w] = _state[w * lanes + i];
      md5lanes::BlocksOne(s, _lanes[i].piece + 64 * _lanes[i].at, run);
      for (std::size_t w = 0; w < 4; ++w) _state[w * lanes + i] = s[w];
    }
  } else {
    // A free lane hashes a busy lane's bytes alongside it; its chaining words are reset when it is used.
    for (std::size_t i = 0; i < _lanes.size(); ++i) {
      _data[i] = _lanes[i].message != nullptr ? _lanes[i].piece + 64 * _lanes[i].at : any;
    }
    _blocks(_state.data(), _data.data(), run);
  }
  for (std::size_t i = 0; i < _lanes.size(); ++i) {
    Lane& lane = _lanes[i];
    if (lane.message == nullptr) continue;
    lane.at += run;
    if (lane.at == lane.blocks && lane.last) Finish(i, done);
  }
}

void Md5Lanes::DigestAll(std::span<Message> messages, Kernel kernel) {
  Md5Lanes engine(kernel);
  DigestAll(messages, engine);
}

void Md5Lanes::DigestAll(std::span<Message> messages, Md5Lanes& engine) {
  if (!engine.Idle()) throw InvalidOperationException("The MD5 engine is still hashing");
  std::vector<Message*> done;
  std::size_t next = 0;
  while (next < messages.size() || !engine.Idle()) {
    while (next < messages.size() && engine.HasFreeLane()) engine.Add(messages[next++]);
    engine.Run(done);
  }
}

}  // namespace DarozEzud
