#pragma once
// A seekable stream over one file enciphered with AES-128 in counter mode: reads decipher and writes
// encipher at any position, so a consumer that seeks and reads in arbitrary pieces sees the plain
// bytes. The file has no header, IV, padding or tag: it is exactly as long as the plain data, and the
// byte at position p is XORed with byte p mod 16 of AES(key, C), where C holds floor(p / 16) + 1 as a
// little-endian 64-bit number followed by eight zero bytes.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "util/FileStream.h"
#include "util/Stream.h"

struct evp_cipher_ctx_st;

namespace DarozEzud {

class ABFileStream : public Stream {
 public:
  // Opens `filePath` as a file stream with the given mode and access (default sharing) and derives the
  // key from `password` and `salt` (callers pass AbKeyHelper's pair). A file that cannot be opened
  // throws the file stream's error.
  ABFileStream(const std::string& filePath, FileMode fileMode, FileAccess fileAccess, std::string_view password,
               std::string_view salt);
  // Closes the file when autoDisposeBaseStream is set; otherwise leaves it to the holders of BaseStream().
  ~ABFileStream() override;
  ABFileStream(const ABFileStream&) = delete;
  ABFileStream& operator=(const ABFileStream&) = delete;

  // The first 16 bytes of PBKDF1 with SHA-1 and 100 iterations over the UTF-8 bytes of the pair:
  // T1 = SHA-1(password || salt), Ti = SHA-1(Ti-1), key = T100[0..15].
  static std::array<std::uint8_t, 16> DeriveKey(std::string_view password, std::string_view salt);

  // When true (the default), disposing this stream also closes the file stream beneath it.
  bool autoDisposeBaseStream = true;

  // The file stream every position and length goes to; null after Close.
  std::shared_ptr<FileStream> BaseStream() const { return _baseStream; }

  bool CanRead() const override;
  bool CanWrite() const override;
  bool CanSeek() const override;

  std::int64_t Length() override;
  void SetLength(std::int64_t length) override;
  std::int64_t Position() override;
  void SetPosition(std::int64_t position) override;
  std::int64_t Seek(std::int64_t offset, SeekOrigin origin) override;

  // Reads and deciphers the bytes at the position; returns the count the file read returned.
  std::size_t Read(std::span<std::uint8_t> buffer) override;
  // The same for the `count` bytes of `buffer` from `offset` on. An offset or count outside the buffer
  // throws ArgumentOutOfRangeException before anything is read.
  int Read(std::span<std::uint8_t> buffer, int offset, int count);
  // Enciphers the `count` bytes of `buffer` from `offset` on in place for the position, then writes
  // them: the caller's bytes are left enciphered, also when the file write fails. An offset or count
  // outside the buffer throws ArgumentOutOfRangeException and changes nothing.
  void Write(std::span<std::uint8_t> buffer, int offset, int count);
  // The stream interface's write of bytes the caller keeps constant: a copy of them is enciphered and
  // written, so they stay plain.
  void Write(std::span<const std::uint8_t> buffer) override;
  void Flush() override;
  // Closes the file stream and drops the cipher; later use raises ObjectDisposedException.
  void Close() override;

  // Whether the keystream comes from the processor's AES instructions (chosen when the processor has
  // them) rather than from the crypto library's ECB; both give the same bytes.
  bool UsesProcessorCipher() const { return _processorCipher; }

 protected:
  // Takes the keystream from the crypto library from now on, also where the processor could make it.
  void UseLibraryCipher();

 private:
  struct CipherContextDeleter {
    void operator()(evp_cipher_ctx_st* context) const;
  };

  FileStream& Base() const;
  // The `count` bytes of `buffer` from `offset` on; throws when they do not lie inside it.
  static std::span<std::uint8_t> Range(std::span<std::uint8_t> buffer, int offset, int count);
  // XORs `count` bytes at `data` with the keystream of the file positions from `streamPos` on.
  void Cipher(std::uint8_t* data, std::size_t count, std::int64_t streamPos);
  // The library path: the counter blocks of one call are enciphered by one cipher call per chunk of
  // keystream, then XORed in.
  void LibraryCipher(std::uint8_t* data, std::size_t count, std::uint64_t counter, std::size_t skip);
  // Wipes the processor path's copy of the key and turns the path off.
  void DropRoundKeys();

  std::shared_ptr<FileStream> _baseStream;
  // AES-128 in ECB mode without padding, keyed once; it turns counter blocks into keystream blocks.
  std::unique_ptr<evp_cipher_ctx_st, CipherContextDeleter> _encryptor;
  // The processor path makes each counter block in a register, enciphers twelve at a time and XORs the
  // result straight into the data, so no counter or keystream bytes pass through memory. It keeps its
  // own copy of the expanded key: eleven 16-byte round keys.
  bool _processorCipher = false;
  alignas(16) std::array<std::uint8_t, 176> _roundKeys{};
  // Counter blocks and the keystream they encipher to; kept between calls to spare allocations per read.
  std::vector<std::uint8_t> _counters;
  std::vector<std::uint8_t> _keystream;
  // Enciphered copy of the bytes of a write.
  std::vector<std::uint8_t> _writeBuffer;
};

}  // namespace DarozEzud
