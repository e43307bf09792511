/*
 * Decides whether a code module may run, and creates the keys and signatures that decision relies
 * on, using libsodium. Accept settles the missing or malformed key and the missing signature
 * first, then leaves the comparison of bytes to Verify. Keys travel as hexadecimal text and are
 * decoded by FromHex at each use, while signatures stay raw bytes. Signing, verifying and key
 * generation each make sure the library is initialised before they call it.
 */
#include "hotupdate/CodeSignature.h"

#include <sodium.h>

#include <array>
#include <cstring>

#include "diagnostics/Log.h"
#include "util/Exceptions.h"

namespace DarozEzud {

// The header states the size as a plain number so that its users need not include sodium.h; this
// stops the build if the two ever differ.
static_assert(CodeSignature::kSignatureBytes == crypto_sign_BYTES);

namespace {

void EnsureSodium() {
  // Safe to call from any thread and any number of times; it fails only without a usable random source.
  static const bool ready = sodium_init() >= 0;
  // The result is kept for the life of the process, so after a failed start each later call throws
  // as well.
  if (!ready) throw InvalidOperationException("the cryptography library could not be initialised");
}

// Exactly `size` bytes from hexadecimal text, or none.
std::optional<std::vector<unsigned char>> FromHex(const std::string& hex, std::size_t size) {
  // The length is settled before decoding, so the buffer fits exactly: a 32-byte key needs 64
  // digits. Upper-case and lower-case digits are both accepted.
  if (hex.size() != size * 2) return std::nullopt;
  std::vector<unsigned char> bytes(size);
  std::size_t length = 0;
  // No characters are set to be ignored, so a space or separator ends the decoding early and the
  // text is refused.
  if (sodium_hex2bin(bytes.data(), bytes.size(), hex.data(), hex.size(), nullptr, &length, nullptr) != 0 ||
      length != size) {
    return std::nullopt;
  }
  return bytes;
}

std::string ToHex(const unsigned char* bytes, std::size_t size) {
  // sodium_bin2hex also writes a terminating NUL and needs room for it: 32 bytes take 65
  // characters, and the last is removed to leave 64.
  std::string hex(size * 2 + 1, '\0');
  sodium_bin2hex(hex.data(), hex.size(), bytes, size);
  hex.pop_back();
  return hex;
}

const unsigned char* Data(std::span<const std::byte> bytes) { return reinterpret_cast<const unsigned char*>(bytes.data()); }

}  // namespace

bool CodeSignature::IsPublicKey(const std::string& publicKeyHex) {
  return FromHex(publicKeyHex, crypto_sign_PUBLICKEYBYTES).has_value();
}

bool CodeSignature::Verify(std::span<const std::byte> code, std::span<const std::byte> signature,
                           const std::string& publicKeyHex) {
  EnsureSodium();
  const auto key = FromHex(publicKeyHex, crypto_sign_PUBLICKEYBYTES);
  // The verification call is given no length for the key or the signature and reads fixed sizes,
  // so both must be checked first. A library that cannot start throws above and is not reported as
  // a mismatch.
  if (!key || signature.size() != crypto_sign_BYTES) return false;
  return crypto_sign_verify_detached(Data(signature), Data(code), code.size(), key->data()) == 0;
}

bool CodeSignature::Accept(const std::string& name, std::span<const std::byte> code,
                           const std::optional<std::vector<std::byte>>& signature, const std::string& publicKeyHex,
                           bool releaseBuild) {
  if (publicKeyHex.empty()) {
    if (releaseBuild) {
      DZ_LOG_FATAL("[Framework]code module {0} is refused: no code signing key is configured and release builds load signed code only",
                   name);
      return false;
    }
    DZ_LOG_ERROR("[Framework]code module {0} is unsigned: no code signing key is configured, so it runs unchecked", name);
    return true;
  }
  // Verify would also return false for such a key, but the log would then blame the module and not
  // the configuration.
  if (!IsPublicKey(publicKeyHex)) {
    DZ_LOG_FATAL("[Framework]the code signing key is not an Ed25519 public key (64 hexadecimal digits); code module {0} is refused",
                 name);
    return false;
  }
  if (!signature) {
    DZ_LOG_FATAL("[Framework]code module {0} has no signature; it is refused", name);
    return false;
  }
  if (!Verify(code, *signature, publicKeyHex)) {
    DZ_LOG_FATAL("[Framework]code module {0} does not match its signature; it is refused", name);
    return false;
  }
  return true;
}

std::vector<std::byte> CodeSignature::ReleaseListMessage(std::span<const std::byte> list, const std::string& version,
                                                         const std::string& platform) {
  // Neither a version text nor a platform folder holds a line break, so the three parts stay apart.
  const std::string head = "DarozEzud release list\n" + platform + "\n" + version + "\n";
  std::vector<std::byte> message(head.size() + list.size());
  std::memcpy(message.data(), head.data(), head.size());
  // An empty span may hold a null pointer, which memcpy must not receive even for zero bytes.
  if (!list.empty()) std::memcpy(message.data() + head.size(), list.data(), list.size());
  return message;
}

CodeSignature::KeyPair CodeSignature::GenerateKeyPair() {
  EnsureSodium();
  std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> publicKey{};
  std::array<unsigned char, crypto_sign_SECRETKEYBYTES> secretKey{};
  crypto_sign_keypair(publicKey.data(), secretKey.data());
  KeyPair pair{ToHex(publicKey.data(), publicKey.size()), ToHex(secretKey.data(), secretKey.size())};
  // Wipes the binary secret key once its text form exists; the caller then holds the secret only
  // in the returned pair.
  sodium_memzero(secretKey.data(), secretKey.size());
  return pair;
}

std::vector<std::byte> CodeSignature::Sign(std::span<const std::byte> code, const std::string& secretKeyHex) {
  EnsureSodium();
  // Not const, because the decoded secret is wiped after signing.
  auto key = FromHex(secretKeyHex, crypto_sign_SECRETKEYBYTES);
  if (!key) throw ArgumentException("the signing key is not an Ed25519 secret key (128 hexadecimal digits)");
  std::vector<std::byte> signature(crypto_sign_BYTES);
  // The null argument declines the signature's length, which is fixed at crypto_sign_BYTES.
  crypto_sign_detached(reinterpret_cast<unsigned char*>(signature.data()), nullptr, Data(code), code.size(), key->data());
  sodium_memzero(key->data(), key->size());
  return signature;
}

}  // namespace DarozEzud
