#pragma once
// An MD5 digest taken piece by piece, so that a download is hashed while its bytes arrive and no byte
// is read back from disk; and the digest of a file's first bytes, read in 64 KiB pieces.
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "util/Stream.h"

struct evp_md_ctx_st;

namespace DarozEzud {

class Md5Digest {
 public:
  Md5Digest();
  ~Md5Digest();
  Md5Digest(const Md5Digest&) = delete;
  Md5Digest& operator=(const Md5Digest&) = delete;

  // Starts over with no bytes.
  void Restart();
  void Update(std::span<const std::uint8_t> bytes);
  // Adds the first `length` bytes of `stream` (read from its start; its position is left after them);
  // throws when it holds fewer.
  void UpdateFrom(Stream& stream, std::int64_t length);
  // 32 lower-case hexadecimal digits of what was added; the digest then starts over.
  std::string Finish();

  // The digest of the whole file at `path` (read under a shared lock), or the empty text when it
  // cannot be read.
  static std::string OfFile(const std::string& path);

 private:
  std::unique_ptr<evp_md_ctx_st, void (*)(evp_md_ctx_st*)> _context;
};

}  // namespace DarozEzud
