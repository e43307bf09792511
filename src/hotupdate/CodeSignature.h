#pragma once
// Ed25519 signatures of hot-loaded code modules: the check that stands between downloaded bytes and the
// code runtime, and the signing used by the publishing tools.
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace DarozEzud {

class CodeSignature {
 public:
  static constexpr std::size_t kSignatureBytes = 64;

  struct KeyPair {
    std::string publicKey;  // 64 hexadecimal digits
    std::string secretKey;  // 128 hexadecimal digits; never logged
  };

  // Whether the module `name` may be handed to the runtime, with the reason logged when it may not
  // (fatal) or when it runs unchecked (error). With a key, only a module whose detached signature
  // matches its bytes passes. Without a key, release builds refuse every module and other builds let
  // it pass unsigned.
  static bool Accept(const std::string& name, std::span<const std::byte> code,
                     const std::optional<std::vector<std::byte>>& signature, const std::string& publicKeyHex,
                     bool releaseBuild);

  // True when `signature` is the signature of `code` under the public key (hexadecimal); a malformed
  // key or signature is simply not a match.
  static bool Verify(std::span<const std::byte> code, std::span<const std::byte> signature, const std::string& publicKeyHex);
  // Whether the text is a public key: 32 bytes in hexadecimal.
  static bool IsPublicKey(const std::string& publicKeyHex);

  // What the signature of a release's file list covers: the list's bytes bound to the version text and
  // the platform folder it is published for, so that a signed list cannot be served as another
  // version's or another platform's.
  static std::vector<std::byte> ReleaseListMessage(std::span<const std::byte> list, const std::string& version,
                                                   const std::string& platform);

  static KeyPair GenerateKeyPair();
  // The detached signature of `code`; throws ArgumentException for a malformed secret key.
  static std::vector<std::byte> Sign(std::span<const std::byte> code, const std::string& secretKeyHex);
};

}  // namespace DarozEzud
