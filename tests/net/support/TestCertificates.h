#pragma once
// Certificates for HTTPS tests, made with the openssl command in a folder: a test CA, and server
// certificates for 127.0.0.1 that the CA signed (one good, one for another host name, one expired)
// plus one that signed itself, each with its key; and the pin of the good one's public key.
#include <string>

namespace DzTest {

struct CertificatePair {
  std::string cert;
  std::string key;
};

struct TestCertificates {
  std::string caFile;
  CertificatePair good;
  CertificatePair wrongHost;
  CertificatePair expired;
  CertificatePair selfSigned;
  std::string goodPin;  // "sha256//<base64>" of good's public key

  // Throws std::runtime_error when a command fails.
  static TestCertificates Make(const std::string& folder);
};

}  // namespace DzTest
