/*
 * Reads a file in blocks of 1 MiB through OpenSSL's MD5 and turns the result into hexadecimal
 * text. A failure at any stage is thrown by the helper and caught in GetFileMD5, so SaveMd5 still
 * writes its file when there is no digest.
 */
#include "util/MD5Utility.h"

#include <openssl/evp.h>

#include <memory>
#include <span>

#include "diagnostics/Log.h"
#include "util/AtomicFile.h"
#include "util/Exceptions.h"
#include "util/FileStream.h"

namespace DarozEzud {
namespace {

// Large reads keep the digest, not the system calls, the bottleneck.
constexpr std::size_t kBlockSize = 1 << 20;

std::string Digest(const std::string& filePath) {
  FileStream stream(filePath, FileMode::Open, FileAccess::Read, FileShare::Read);
  std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  if (!context || EVP_DigestInit_ex(context.get(), EVP_md5(), nullptr) != 1) {
    throw Exception("The MD5 digest is not available.");
  }
  const auto buffer = std::make_unique_for_overwrite<std::uint8_t[]>(kBlockSize);
  // Read gives 0 at the end of the file, which ends the loop. An empty file never enters it and
  // still gets a digest, that of no input.
  while (const std::size_t got = stream.Read(std::span(buffer.get(), kBlockSize))) {
    if (EVP_DigestUpdate(context.get(), buffer.get(), got) != 1) throw Exception("The MD5 digest failed.");
  }
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_DigestFinal_ex(context.get(), digest, &length) != 1) throw Exception("The MD5 digest failed.");
  static constexpr char kHex[] = "0123456789abcdef";
  // Each byte gives two digits, the high half first: 0x3A becomes "3a", so MD5's 16 bytes make 32
  // characters.
  std::string text(length * 2, '\0');
  for (unsigned int i = 0; i < length; ++i) {
    text[2 * i] = kHex[digest[i] >> 4];
    text[2 * i + 1] = kHex[digest[i] & 0xF];
  }
  return text;
}

}  // namespace

std::string MD5Utility::GetFileMD5(const std::string& filePath) {
  try {
    return Digest(filePath);
  } catch (const std::exception& error) {
    DZ_LOG_FATAL("GetMD5HashFromFile() fail,error:{0}", error.what());
    return {};
  }
}

void MD5Utility::SaveMd5(const std::string& filePath, const std::string& md5SavePath) {
  const std::string content = "\xEF\xBB\xBF" + GetFileMD5(filePath);
  AtomicFile::Write(md5SavePath + "_md5.dat",
                    std::span(reinterpret_cast<const std::uint8_t*>(content.data()), content.size()));
}

void MD5Utility::SaveMd5(const std::string& filePath) { SaveMd5(filePath, filePath); }

}  // namespace DarozEzud
