#include "util/Md5Digest.h"

#include <openssl/evp.h>

#include <algorithm>
#include <exception>

#include "util/Exceptions.h"
#include "util/FileStream.h"
#include "util/Hex.h"
#include "util/StringFormat.h"

namespace DarozEzud {

namespace {

constexpr std::size_t kBufferSize = 64 * 1024;

void Check(int result) {
  if (result != 1) throw Exception("The MD5 digest failed.");
}

// Looked up in the provider once, not on every start: each download starts a digest twice.
const EVP_MD* Md5() {
  static const std::unique_ptr<EVP_MD, void (*)(EVP_MD*)> md(EVP_MD_fetch(nullptr, "MD5", nullptr), &EVP_MD_free);
  if (!md) throw Exception("The MD5 digest is not available.");
  return md.get();
}

}  // namespace

Md5Digest::Md5Digest() : _context(EVP_MD_CTX_new(), &EVP_MD_CTX_free) {
  if (!_context) throw Exception("The MD5 digest is not available.");
  Restart();
}

Md5Digest::~Md5Digest() = default;

void Md5Digest::Restart() { Check(EVP_DigestInit_ex2(_context.get(), Md5(), nullptr)); }

void Md5Digest::Update(std::span<const std::uint8_t> bytes) {
  Check(EVP_DigestUpdate(_context.get(), bytes.data(), bytes.size()));
}

void Md5Digest::UpdateFrom(Stream& stream, std::int64_t length) {
  // Made per call: only a resume or a check of a file already in place reads one back.
  const auto storage = std::make_unique_for_overwrite<std::uint8_t[]>(kBufferSize);
  const std::span<std::uint8_t> buffer(storage.get(), kBufferSize);
  stream.SetPosition(0);
  std::int64_t at = 0;
  while (at < length) {
    const auto want = static_cast<std::size_t>(std::min<std::int64_t>(length - at, static_cast<std::int64_t>(buffer.size())));
    const std::size_t got = stream.Read(buffer.first(want));
    if (got == 0) throw IOException(Format("The file ended at byte {0} of {1}", at, length));
    Update(buffer.first(got));
    at += static_cast<std::int64_t>(got);
  }
}

std::string Md5Digest::Finish() {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  Check(EVP_DigestFinal_ex(_context.get(), digest, &length));
  Restart();
  return LowerHex(std::span<const std::uint8_t>(digest, length));
}

std::string Md5Digest::OfFile(const std::string& path) {
  try {
    FileStream stream(path, FileMode::Open, FileAccess::Read, FileShare::Read);
    Md5Digest digest;
    digest.UpdateFrom(stream, stream.Length());
    return digest.Finish();
  } catch (const std::exception&) {
    return {};
  }
}

}  // namespace DarozEzud
