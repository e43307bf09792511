// HTTPS to the resource servers: a team's own certificate authority (ResServerCaFile) and a pinned
// public key (ResServerPinnedKey) are honoured, and every certificate that should be refused is,
// with one line that names the reason.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "NetTestSupport.h"
#include "TestCertificates.h"
#include "TestHttpServer.h"
#include "TestSupport.h"
#include "core/GameConfigHelper.h"
#include "net/HttpModule.h"

namespace {

using namespace DarozEzud;
using DzTest::CertificatePair;
using DzTest::TestCertificates;
using DzTest::TestHttpServer;

// The ResServer settings are static and outlive a test, so TearDown clears them to keep one test's
// authority or pin out of the next.
class HttpsTest : public DzTest::NetTest {
 protected:
  // Runs once for the suite, so all tests share one set of certificates. The folder is static too,
  // which keeps the files on disk for as long as servers and settings refer to them.
  static void SetUpTestSuite() { certificates = TestCertificates::Make((folder.path() / "certs").string()); }
  void TearDown() override {
    GameConfigHelper::ResServerUrl.clear();
    GameConfigHelper::ResServerCaFile.clear();
    GameConfigHelper::ResServerPinnedKey.clear();
    NetTest::TearDown();
  }

  static inline DzTest::TempDir folder;
  static inline TestCertificates certificates;
};

// Each refused row departs from the accepted setup in one respect, so the expected reason can have
// only one cause. In the last row, for example, the authority is trusted and the host is right,
// and the pin alone refuses.
TEST_F(HttpsTest, OnlyAVerifiedCertificateWithTheRightHostAndPinIsAccepted) {
  struct Case {
    const char* name;
    const CertificatePair* pair;
    bool trustCa;
    std::string pin;
    const char* refusal;  // empty: the download succeeds
  };
  const std::string wrongPin = "sha256//AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=";
  const std::vector<Case> cases = {
      {"the team's CA signed it", &certificates.good, true, "", ""},
      {"the team's CA signed it and the pin matches", &certificates.good, true, certificates.goodPin, ""},
      {"the team's CA is not configured", &certificates.good, false, "", "signed by no trusted authority"},
      {"issued for another host name", &certificates.wrongHost, true, "", "for another host name"},
      {"expired", &certificates.expired, true, "", "has expired"},
      {"self-signed", &certificates.selfSigned, true, "", "is self-signed"},
      {"the pin does not match", &certificates.good, true, wrongPin, "does not match ResServerPinnedKey"},
  };
  const std::string body = TestHttpServer::RandomBytes(30000, 9);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The certificate is given at construction, so every row needs a new server, and with it the
    // addresses are built anew.
    TestHttpServer server(5, c.pair->cert, c.pair->key);
    server.SetResource("/res/file.bin", body);
    // The settings have to be in place before the request, and the requested file lies under this
    // address.
    GameConfigHelper::ResServerUrl = server.Url("/res");
    GameConfigHelper::ResServerCaFile = c.trustCa ? certificates.caFile : "";
    GameConfigHelper::ResServerPinnedKey = c.pin;
    std::string received;
    std::vector<std::string> failures;
    // Starts at -1, so an end callback that never ran can't be mistaken for a real end position.
    std::int64_t end = -1;
    HttpModule::Inst().Download(
        server.Url("/res/file.bin"), 0,
        [&](std::span<const std::uint8_t> chunk) { received.append(reinterpret_cast<const char*>(chunk.data()), chunk.size()); },
        [&](std::int64_t at) { end = at; }, [&](const std::string& message) { failures.push_back(message); },
        [] { return false; }, {});
    if (c.refusal[0] == '\0') {
      // The streamed text is evaluated only when the check fails, so front() is never called on an
      // empty vector.
      EXPECT_TRUE(failures.empty()) << failures.front();
      EXPECT_EQ(end, 30000);
      EXPECT_TRUE(received == body);
    } else {
      // An ASSERT, because the lines below read failures[0].
      ASSERT_EQ(failures.size(), 1u);
      // A refused connection must not deliver a single byte of the body.
      EXPECT_TRUE(received.empty());
      EXPECT_NE(failures[0].find("TLS refused " + server.Url("/res/file.bin") + ": "), std::string::npos) << failures[0];
      EXPECT_NE(failures[0].find(c.refusal), std::string::npos) << failures[0];
      EXPECT_EQ(failures[0].find('\n'), std::string::npos);
      // Another server may hold a certificate that passes.
      EXPECT_TRUE(HttpModule::LastFailureMovesServer());
    }
  }
}

TEST_F(HttpsTest, AnUnreadableCaBundleIsRefusedByName) {
  TestHttpServer server(5, certificates.good.cert, certificates.good.key);
  server.SetResource("/res/v.txt", "1.0.0");
  GameConfigHelper::ResServerUrl = server.Url("/res");
  // This file is never created in the folder. The server's own certificate is the good one, so the
  // failure can come only from the bundle.
  GameConfigHelper::ResServerCaFile = (folder.path() / "missing.pem").string();
  std::string failure;
  HttpModule::Inst().LoadFileSize(server.Url("/res/v.txt"), {}, [&](const std::string& message) { failure = message; });
  // The message must name both the file and the setting, so that a wrong path can be traced to its
  // configuration entry.
  EXPECT_NE(failure.find("missing.pem (ResServerCaFile) cannot be read"), std::string::npos) << failure;
}

}  // namespace
