/*
 * Builds a small certificate authority and four server certificates by running openssl commands in
 * a folder. Make first creates the CA, whose key then signs three of the certificates, while the
 * fourth signs itself. The good certificate must exist before its public key can be hashed into
 * the pin. A command that exits with an error throws and ends the whole run.
 */
#include "TestCertificates.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace DzTest {

namespace {

// `command` writes its own output where it names; what it says goes nowhere.
void Run(const std::string& command, bool toStdout = false) {
  // The parentheses make the redirections cover a whole pipeline and not just its last command.
  if (std::system(("(" + command + ")" + (toStdout ? "" : " >/dev/null") + " 2>/dev/null").c_str()) != 0) {
    throw std::runtime_error("TestCertificates: this command failed: " + command);
  }
}

// Keeps spaces in a path from splitting the argument. The path itself must not contain a single
// quote, which would end the quoting early.
std::string Quote(const std::string& path) { return "'" + path + "'"; }

}  // namespace

TestCertificates TestCertificates::Make(const std::string& folder) {
  namespace fs = std::filesystem;
  fs::create_directories(folder);
  const auto at = [&folder](const std::string& name) { return (fs::path(folder) / name).string(); };
  const std::string newKey = "-newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes";
  TestCertificates made;
  made.caFile = at("ca.pem");
  Run("openssl req -x509 " + newKey + " -keyout " + Quote(at("ca.key")) + " -out " + Quote(made.caFile) +
      " -subj /CN=DzTestCA -days 30");
  const auto issue = [&](const std::string& name, const std::string& altName, int days, bool selfSigned) {
    CertificatePair pair{at(name + ".pem"), at(name + ".key")};
    const std::string ext = at(name + ".ext");
    std::ofstream(ext) << "subjectAltName=" << altName << "\nbasicConstraints=CA:FALSE\n";
    if (selfSigned) {
      Run("openssl req -x509 " + newKey + " -keyout " + Quote(pair.key) + " -out " + Quote(pair.cert) +
          " -subj /CN=127.0.0.1 -days " + std::to_string(days) + " -addext subjectAltName=" + altName);
      return pair;
    }
    const std::string csr = at(name + ".csr");
    Run("openssl req -new " + newKey + " -keyout " + Quote(pair.key) + " -out " + Quote(csr) + " -subj /CN=" + name);
    // A negative day count makes a certificate that ended before it began: expired.
    Run("openssl x509 -req -in " + Quote(csr) + " -CA " + Quote(made.caFile) + " -CAkey " + Quote(at("ca.key")) +
        " -CAcreateserial -out " + Quote(pair.cert) + " -days " + std::to_string(days) + " -extfile " + Quote(ext));
    return pair;
  };
  made.good = issue("good", "IP:127.0.0.1,DNS:localhost", 30, false);
  // The CA signs this one like the good one, so the host name is the only reason for a client to
  // refuse it.
  made.wrongHost = issue("wronghost", "DNS:other.example", 30, false);
  made.expired = issue("expired", "IP:127.0.0.1", -1, false);
  made.selfSigned = issue("selfsigned", "IP:127.0.0.1", 30, true);
  const std::string pinFile = at("good.pin");
  // Hashes the DER form of the public key with SHA-256 and writes it as base64. The 32 bytes
  // become 44 characters, and -A keeps them on one line, so no line break ends up in the pin.
  Run("openssl x509 -in " + Quote(made.good.cert) + " -pubkey -noout | openssl pkey -pubin -outform der | "
      "openssl dgst -sha256 -binary | openssl enc -base64 -A > " + Quote(pinFile),
      true);
  std::ifstream in(pinFile);
  made.goodPin = "sha256//" + std::string(std::istreambuf_iterator<char>(in), {});
  return made;
}

}  // namespace DzTest
