#include "assets/ABFileStream.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <bit>
#include <cstring>

#include "util/Exceptions.h"
#include "util/StringFormat.h"

namespace DarozEzud {

namespace {

constexpr std::size_t kBlockSize = 16;
constexpr int kIterations = 100;
// The most keystream made by one cipher call. Reads and writes up to this size are enciphered in one
// call; larger ones in calls of this size, so the scratch buffer stays bounded.
constexpr std::size_t kMaxKeystreamChunk = std::size_t{1} << 20;

[[noreturn]] void ThrowCipherFailure(const char* step) {
  throw InvalidOperationException(std::string("ABFileStream: the cipher failed to ") + step);
}

// The counter number of one block, as little-endian bytes; the block's last eight bytes stay zero.
void StoreCounter(std::uint8_t* block, std::uint64_t value) {
  if constexpr (std::endian::native == std::endian::big) value = __builtin_bswap64(value);
  std::memcpy(block, &value, 8);
}

// data[i] ^= keystream[i] for `count` bytes, 32 at a time where it can.
void XorInto(std::uint8_t* __restrict data, const std::uint8_t* __restrict keystream, std::size_t count) {
  std::size_t i = 0;
  for (; i + 32 <= count; i += 32) {
    std::uint64_t a[4];
    std::uint64_t b[4];
    std::memcpy(a, data + i, 32);
    std::memcpy(b, keystream + i, 32);
    for (int k = 0; k < 4; ++k) a[k] ^= b[k];
    std::memcpy(data + i, a, 32);
  }
  for (; i < count; ++i) data[i] ^= keystream[i];
}

#if defined(__x86_64__)

constexpr std::size_t kRoundKeys = 11;
// Blocks enciphered side by side. Each round of a block waits on its previous round, so the AES units
// stay busy only with enough independent blocks in flight: twelve keep them fed, while eight left
// them idle often enough to cost about a tenth of the speed. Twelve blocks and a round key still fit
// the sixteen vector registers.
constexpr std::size_t kLanes = 12;

// The processor's feature flags are read on first use here, since a stream may be opened from a
// static initialiser that runs before they would be otherwise.
bool ProcessorHasAes() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("aes");
}

// One step of the AES-128 key schedule; `Rcon` is the round constant of the next round key.
template <int Rcon>
__attribute__((target("aes"))) __m128i NextRoundKey(__m128i key) {
  const __m128i assist = _mm_shuffle_epi32(_mm_aeskeygenassist_si128(key, Rcon), 0xff);
  key = _mm_xor_si128(key, _mm_slli_si128(key, 4));
  key = _mm_xor_si128(key, _mm_slli_si128(key, 4));
  key = _mm_xor_si128(key, _mm_slli_si128(key, 4));
  return _mm_xor_si128(key, assist);
}

__attribute__((target("aes"))) void ExpandKey(const std::uint8_t* key, std::uint8_t* roundKeys) {
  __m128i k[kRoundKeys];
  k[0] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(key));
  k[1] = NextRoundKey<0x01>(k[0]);
  k[2] = NextRoundKey<0x02>(k[1]);
  k[3] = NextRoundKey<0x04>(k[2]);
  k[4] = NextRoundKey<0x08>(k[3]);
  k[5] = NextRoundKey<0x10>(k[4]);
  k[6] = NextRoundKey<0x20>(k[5]);
  k[7] = NextRoundKey<0x40>(k[6]);
  k[8] = NextRoundKey<0x80>(k[7]);
  k[9] = NextRoundKey<0x1b>(k[8]);
  k[10] = NextRoundKey<0x36>(k[9]);
  for (std::size_t r = 0; r < kRoundKeys; ++r) _mm_store_si128(reinterpret_cast<__m128i*>(roundKeys) + r, k[r]);
  OPENSSL_cleanse(k, sizeof k);
}

__attribute__((target("aes"))) __m128i EncryptBlock(const __m128i* k, __m128i block) {
  block = _mm_xor_si128(block, k[0]);
  for (std::size_t r = 1; r < kRoundKeys - 1; ++r) block = _mm_aesenc_si128(block, k[r]);
  return _mm_aesenclast_si128(block, k[kRoundKeys - 1]);
}

// XORs the keystream block into up to 16 bytes of data, starting `skip` bytes into the block.
__attribute__((target("aes"))) void XorPartialBlock(__m128i keystream, std::uint8_t* data, std::size_t skip,
                                                    std::size_t count) {
  alignas(16) std::uint8_t bytes[kBlockSize];
  _mm_store_si128(reinterpret_cast<__m128i*>(bytes), keystream);
  for (std::size_t i = 0; i < count; ++i) data[i] ^= bytes[skip + i];
}

// Deciphers `Lanes` whole blocks of data in place from the counter block `block` on and returns the
// counter block after them. Counter blocks hold the counter in their low 64-bit lane, which is the
// little-endian layout of the file's counter blocks, and _mm_add_epi64 steps that lane alone, so the
// upper eight bytes stay zero.
template <std::size_t Lanes>
[[gnu::always_inline]] __attribute__((target("aes"))) inline __m128i XorBlocks(const __m128i* k, std::uint8_t* data,
                                                                               __m128i block) {
  const __m128i one = _mm_set_epi64x(0, 1);
  __m128i lanes[Lanes];
#pragma GCC unroll 16
  for (std::size_t i = 0; i < Lanes; ++i) {
    lanes[i] = _mm_xor_si128(block, k[0]);
    block = _mm_add_epi64(block, one);
  }
  for (std::size_t r = 1; r < kRoundKeys - 1; ++r) {
    const __m128i roundKey = _mm_load_si128(k + r);
#pragma GCC unroll 16
    for (std::size_t i = 0; i < Lanes; ++i) lanes[i] = _mm_aesenc_si128(lanes[i], roundKey);
  }
  // The last round's key XORed with the data gives the deciphered bytes straight from the round.
  const __m128i lastKey = _mm_load_si128(k + kRoundKeys - 1);
#pragma GCC unroll 16
  for (std::size_t i = 0; i < Lanes; ++i) {
    __m128i* target = reinterpret_cast<__m128i*>(data) + i;
    _mm_storeu_si128(target, _mm_aesenclast_si128(lanes[i], _mm_xor_si128(lastKey, _mm_loadu_si128(target))));
  }
  return block;
}

__attribute__((target("aes"))) void ProcessorCipher(const std::uint8_t* roundKeys, std::uint8_t* data, std::size_t count,
                                                    std::uint64_t counter, std::size_t skip) {
  const __m128i* k = reinterpret_cast<const __m128i*>(roundKeys);
  __m128i block = _mm_set_epi64x(0, static_cast<long long>(counter));
  if (skip != 0) {
    const std::size_t use = std::min(count, kBlockSize - skip);
    XorPartialBlock(EncryptBlock(k, block), data, skip, use);
    block = _mm_add_epi64(block, _mm_set_epi64x(0, 1));
    data += use;
    count -= use;
  }
  for (; count >= kLanes * kBlockSize; data += kLanes * kBlockSize, count -= kLanes * kBlockSize) {
    block = XorBlocks<kLanes>(k, data, block);
  }
  // The rest in narrower batches, so that the last few blocks of a read still overlap their rounds.
  if (count >= 8 * kBlockSize) {
    block = XorBlocks<8>(k, data, block);
    data += 8 * kBlockSize;
    count -= 8 * kBlockSize;
  }
  if (count >= 4 * kBlockSize) {
    block = XorBlocks<4>(k, data, block);
    data += 4 * kBlockSize;
    count -= 4 * kBlockSize;
  }
  for (; count >= kBlockSize; data += kBlockSize, count -= kBlockSize) block = XorBlocks<1>(k, data, block);
  if (count > 0) XorPartialBlock(EncryptBlock(k, block), data, 0, count);
}

#endif

}  // namespace

void ABFileStream::CipherContextDeleter::operator()(evp_cipher_ctx_st* context) const { EVP_CIPHER_CTX_free(context); }

std::array<std::uint8_t, 16> ABFileStream::DeriveKey(std::string_view password, std::string_view salt) {
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> digest(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  if (!digest) ThrowCipherFailure("allocate the key digest");
  std::uint8_t value[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_DigestInit_ex(digest.get(), EVP_sha1(), nullptr) != 1 ||
      EVP_DigestUpdate(digest.get(), password.data(), password.size()) != 1 ||
      EVP_DigestUpdate(digest.get(), salt.data(), salt.size()) != 1 ||
      EVP_DigestFinal_ex(digest.get(), value, &length) != 1) {
    ThrowCipherFailure("derive the key");
  }
  for (int i = 1; i < kIterations; ++i) {
    if (EVP_Digest(value, length, value, &length, EVP_sha1(), nullptr) != 1) ThrowCipherFailure("derive the key");
  }
  std::array<std::uint8_t, 16> key{};
  std::memcpy(key.data(), value, key.size());
  OPENSSL_cleanse(value, sizeof value);
  return key;
}

ABFileStream::ABFileStream(const std::string& filePath, FileMode fileMode, FileAccess fileAccess,
                           std::string_view password, std::string_view salt) {
  _baseStream = std::make_shared<FileStream>(filePath, fileMode, fileAccess);
  std::array<std::uint8_t, 16> key = DeriveKey(password, salt);
  _encryptor.reset(EVP_CIPHER_CTX_new());
  const bool keyed = _encryptor && EVP_EncryptInit_ex(_encryptor.get(), EVP_aes_128_ecb(), nullptr, key.data(), nullptr) == 1 &&
                     EVP_CIPHER_CTX_set_padding(_encryptor.get(), 0) == 1;
#if defined(__x86_64__)
  if (keyed && ProcessorHasAes()) {
    ExpandKey(key.data(), _roundKeys.data());
    _processorCipher = true;
  }
#endif
  OPENSSL_cleanse(key.data(), key.size());
  if (!keyed) ThrowCipherFailure("take the key");
}

ABFileStream::~ABFileStream() {
  DropRoundKeys();
  if (autoDisposeBaseStream && _baseStream) _baseStream->Close();
}

void ABFileStream::DropRoundKeys() {
  _processorCipher = false;
  OPENSSL_cleanse(_roundKeys.data(), _roundKeys.size());
}

void ABFileStream::UseLibraryCipher() { DropRoundKeys(); }

FileStream& ABFileStream::Base() const {
  if (!_baseStream) throw ObjectDisposedException("ABFileStream: the stream is closed");
  return *_baseStream;
}

bool ABFileStream::CanRead() const { return _baseStream && _baseStream->CanRead(); }
bool ABFileStream::CanWrite() const { return _baseStream && _baseStream->CanWrite(); }
bool ABFileStream::CanSeek() const { return _baseStream && _baseStream->CanSeek(); }

std::int64_t ABFileStream::Length() { return Base().Length(); }
void ABFileStream::SetLength(std::int64_t length) { Base().SetLength(length); }
std::int64_t ABFileStream::Position() { return Base().Position(); }
void ABFileStream::SetPosition(std::int64_t position) { Base().SetPosition(position); }
std::int64_t ABFileStream::Seek(std::int64_t offset, SeekOrigin origin) { return Base().Seek(offset, origin); }
void ABFileStream::Flush() { Base().Flush(); }

std::size_t ABFileStream::Read(std::span<std::uint8_t> buffer) {
  FileStream& base = Base();
  const std::int64_t position = base.Position();
  const std::size_t read = base.Read(buffer);
  // Only the bytes the file gave carry meaning; the rest of the buffer is left as it was.
  Cipher(buffer.data(), read, position);
  return read;
}

std::span<std::uint8_t> ABFileStream::Range(std::span<std::uint8_t> buffer, int offset, int count) {
  if (offset < 0 || count < 0) {
    throw ArgumentOutOfRangeException(Format("ABFileStream: offset {0} and count {1} must not be negative", offset, count));
  }
  if (static_cast<std::size_t>(offset) > buffer.size() || static_cast<std::size_t>(count) > buffer.size() - offset) {
    throw ArgumentOutOfRangeException(
        Format("ABFileStream: {0} bytes from offset {1} do not fit a buffer of {2}", count, offset, buffer.size()));
  }
  return buffer.subspan(static_cast<std::size_t>(offset), static_cast<std::size_t>(count));
}

int ABFileStream::Read(std::span<std::uint8_t> buffer, int offset, int count) {
  return static_cast<int>(Read(Range(buffer, offset, count)));
}

void ABFileStream::Write(std::span<std::uint8_t> buffer, int offset, int count) {
  const std::span<std::uint8_t> bytes = Range(buffer, offset, count);
  FileStream& base = Base();
  Cipher(bytes.data(), bytes.size(), base.Position());
  base.Write(bytes);
}

void ABFileStream::Write(std::span<const std::uint8_t> buffer) {
  FileStream& base = Base();
  const std::int64_t position = base.Position();
  _writeBuffer.assign(buffer.begin(), buffer.end());
  Cipher(_writeBuffer.data(), _writeBuffer.size(), position);
  base.Write(_writeBuffer);
}

void ABFileStream::Close() {
  if (_baseStream) _baseStream->Close();
  _baseStream.reset();
  _encryptor.reset();
  DropRoundKeys();
  _counters = {};
  _keystream = {};
  _writeBuffer = {};
}

void ABFileStream::Cipher(std::uint8_t* data, std::size_t count, std::int64_t streamPos) {
  if (count == 0) return;
  const auto position = static_cast<std::uint64_t>(streamPos);
  const std::uint64_t counter = position / kBlockSize + 1;
  const auto skip = static_cast<std::size_t>(position % kBlockSize);
#if defined(__x86_64__)
  if (_processorCipher) {
    ProcessorCipher(_roundKeys.data(), data, count, counter, skip);
    return;
  }
#endif
  LibraryCipher(data, count, counter, skip);
}

void ABFileStream::LibraryCipher(std::uint8_t* data, std::size_t count, std::uint64_t counter, std::size_t skip) {
  while (count > 0) {
    const std::size_t wanted = std::min(count + skip, kMaxKeystreamChunk);
    const std::size_t blocks = (wanted + kBlockSize - 1) / kBlockSize;
    const std::size_t bytes = blocks * kBlockSize;
    if (_keystream.size() < bytes) {
      // Growing fills with zeros: the counter blocks' upper halves, which stay zero from then on.
      _counters.resize(bytes);
      _keystream.resize(bytes);
    }
    std::uint8_t* block = _counters.data();
    for (std::size_t b = 0; b < blocks; ++b, block += kBlockSize) StoreCounter(block, counter + b);
    int written = 0;
    if (EVP_EncryptUpdate(_encryptor.get(), _keystream.data(), &written, _counters.data(), static_cast<int>(bytes)) != 1 ||
        static_cast<std::size_t>(written) != bytes) {
      ThrowCipherFailure("encipher the counter blocks");
    }
    const std::size_t use = std::min(count, bytes - skip);
    XorInto(data, _keystream.data() + skip, use);
    data += use;
    count -= use;
    counter += blocks;
    skip = 0;
  }
}

}  // namespace DarozEzud
