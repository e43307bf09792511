#include "assets/ABFileStream.h"

#include <openssl/evp.h>

#include <algorithm>
#include <bit>
#include <cstring>

#include "util/Exceptions.h"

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
  OPENSSL_cleanse(key.data(), key.size());
  if (!keyed) ThrowCipherFailure("take the key");
}

ABFileStream::~ABFileStream() {
  if (autoDisposeBaseStream && _baseStream) _baseStream->Close();
}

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
  _counters = {};
  _keystream = {};
  _writeBuffer = {};
}

void ABFileStream::Cipher(std::uint8_t* data, std::size_t count, std::int64_t streamPos) {
  if (count == 0) return;
  const auto position = static_cast<std::uint64_t>(streamPos);
  std::uint64_t counter = position / kBlockSize + 1;
  std::size_t skip = static_cast<std::size_t>(position % kBlockSize);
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
