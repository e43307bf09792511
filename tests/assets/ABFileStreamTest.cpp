#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "assets/ABFileStream.h"
#include "assets/AbKeyHelper.h"
#include "host/assets/AssetBundle.h"
#include "host/assets/BundleWriter.h"
#include "host/assets/TextAsset.h"
#include "util/Exceptions.h"

namespace DarozEzud {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Takes two digits per byte, so "0810" gives 0x08, 0x10. A single digit left over at the end is
// ignored.
Bytes FromHex(const std::string& hex) {
  Bytes bytes;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) bytes.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return bytes;
}

// The standard fixes the output of std::mt19937 for a given seed, so a failing test meets the same
// bytes on every run. Only the low eight bits of each number are kept.
Bytes Pattern(std::size_t size, std::uint32_t seed = 7) {
  std::mt19937 random(seed);
  Bytes bytes(size);
  for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
  return bytes;
}

// The enciphered form of `plain` placed at file position `start`, computed byte by byte from the
// closed form: byte p is XORed with byte p mod 16 of AES-128(key, [floor(p / 16) + 1 as 64-bit
// little-endian, then eight zero bytes]).
Bytes ClosedForm(const Bytes& plain, const std::array<std::uint8_t, 16>& key, std::uint64_t start = 0) {
  EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
  EVP_EncryptInit_ex(context, EVP_aes_128_ecb(), nullptr, key.data(), nullptr);
  // Each update below passes exactly one block, so its 16 bytes come back at once and no
  // finalising call is needed.
  EVP_CIPHER_CTX_set_padding(context, 0);
  Bytes out(plain.size());
  std::array<std::uint8_t, 16> counter{};
  std::array<std::uint8_t, 16> keystream{};
  for (std::size_t i = 0; i < plain.size(); ++i) {
    const std::uint64_t p = start + i;
    // A new keystream block is due at each multiple of 16, and also on the first pass, since
    // `start` may lie inside a block. With start 5, i = 0 gives p = 5 and counter 1, and i = 11
    // gives p = 16 and counter 2.
    if (i == 0 || p % 16 == 0) {
      const std::uint64_t n = p / 16 + 1;
      counter.fill(0);
      // Lowest byte first: a counter of 258 is stored as 02 01 followed by zeros.
      for (int b = 0; b < 8; ++b) counter[b] = static_cast<std::uint8_t>(n >> (8 * b));
      int length = 0;
      EVP_EncryptUpdate(context, keystream.data(), &length, counter.data(), 16);
    }
    // XOR undoes itself, so the same function would also turn enciphered bytes back into plain
    // ones.
    out[i] = plain[i] ^ keystream[p % 16];
  }
  EVP_CIPHER_CTX_free(context);
  return out;
}

// Where a stream takes its keystream from: the path it chooses for this processor, or the crypto
// library's ECB. Both must give the closed form's bytes.
enum class Keystream { Chosen, Library };

// Switches to the library's keystream in its constructor, before a caller can read or write
// through the stream.
class LibraryCipherStream : public ABFileStream {
 public:
  LibraryCipherStream(const std::string& path, FileMode mode, FileAccess access)
      : ABFileStream(path, mode, access, AbKeyHelper::Password(), AbKeyHelper::Salt()) {
    UseLibraryCipher();
  }
};

// Returns either kind through the base type, so one test body can loop over both keystreams.
std::unique_ptr<ABFileStream> OpenWith(Keystream keystream, const std::string& path, FileMode mode = FileMode::Open,
                                       FileAccess access = FileAccess::Read) {
  if (keystream == Keystream::Library) return std::make_unique<LibraryCipherStream>(path, mode, access);
  return std::make_unique<ABFileStream>(path, mode, access, AbKeyHelper::Password(), AbKeyHelper::Salt());
}

constexpr Keystream kKeystreams[] = {Keystream::Chosen, Keystream::Library};

// Labels trace messages, and also names the files in EitherKeystreamReadsWhatTheOtherWrote, so the
// text must stay valid in a path.
const char* Name(Keystream keystream) { return keystream == Keystream::Library ? "library keystream" : "chosen keystream"; }

class ABFileStreamTest : public ::testing::Test {
 protected:
  std::string WriteFile(const std::string& name, const Bytes& bytes) {
    const std::string path = (dir.path() / name).string();
    // The temporary stream closes at the end of this statement, so the bytes are written out
    // before a test opens the path.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path;
  }
  static Bytes ReadRaw(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // Stream buffer iterators hand over every byte, where formatted extraction would skip those
    // that look like white space.
    return Bytes(std::istreambuf_iterator<char>(in), {});
  }
  static ABFileStream Open(const std::string& path, FileMode mode = FileMode::Open, FileAccess access = FileAccess::Read) {
    return ABFileStream(path, mode, access, AbKeyHelper::Password(), AbKeyHelper::Salt());
  }

  // GoogleTest builds a new fixture object for each test, so tests do not share this directory
  // object.
  DzTest::TempDir dir;
};

// Pins the derived key to fixed values. The tests built on ClosedForm take their key from
// DeriveKey as well, so they would still agree with each other if the derivation changed.
TEST_F(ABFileStreamTest, KeyComesFromTheBuildSettingsThroughPbkdf1Sha1) {
  EXPECT_EQ(AbKeyHelper::Password(), "&Ht#58%");
  EXPECT_EQ(AbKeyHelper::Salt(), "Wn&Qa");
  const auto key = ABFileStream::DeriveKey(AbKeyHelper::Password(), AbKeyHelper::Salt());
  EXPECT_EQ(Bytes(key.begin(), key.end()), FromHex("081086408e7c2340d91a045f44f45c41"));
  // Without salt T1 is the digest of the pass phrase alone.
  const auto unsalted = ABFileStream::DeriveKey(AbKeyHelper::Password(), "");
  EXPECT_EQ(Bytes(unsalted.begin(), unsalted.end()), FromHex("bbb4ce143833ce7323a8a5805d809abf"));
}

// Zero XOR keystream is the keystream itself, so the 48 bytes read are the AES blocks of counters
// 1, 2 and 3. The expected values are literals and do not depend on ClosedForm.
TEST_F(ABFileStreamTest, ZeroFileReadsAsTheKeystreamOfCounterValuesFromOne) {
  const std::string path = WriteFile("zeros", Bytes(48, 0));
  ABFileStream stream = Open(path);
  Bytes buffer(48);
  ASSERT_EQ(stream.Read(buffer), 48u);
  EXPECT_EQ(buffer, FromHex("7552b2dab0b3ce4d9b7c9c922b45a0d8b7f260f5130e36b0788f1f0ad206ab14"
                            "55efd5485eacecbc31bf0fcc228b6f7e"));
}

TEST_F(ABFileStreamTest, PiecesAfterSeeksReadTheSamePlainBytesAsTheWhole) {
  // 5000 is 312 * 16 + 8, so the file ends in the middle of a block.
  const Bytes plain = Pattern(5000);
  const auto key = ABFileStream::DeriveKey(AbKeyHelper::Password(), AbKeyHelper::Salt());
  const std::string path = WriteFile("file", ClosedForm(plain, key));
  ABFileStream stream = Open(path);
  struct Piece {
    std::int64_t position;
    std::size_t count;
    std::size_t offset;  // where in the buffer the piece goes
  };
  // All pieces run in this order on one stream, so each also shows that nothing of the previous
  // piece's keystream is carried over a seek.
  const Piece pieces[] = {
      {15, 1, 0},   // last byte of counter 1
      {16, 1, 0},   // first byte of counter 2
      {15, 2, 0},   // crosses from counter 1 to counter 2 in one call
      {0, 5000, 0}, // the whole file
      {4990, 10, 3},
      {17, 33, 5},  // starts inside a block, ends inside another, lands at an offset of the buffer
      {1234, 0, 0}, // nothing asked, nothing changed
      {4096, 904, 1},
  };
  for (const Piece& piece : pieces) {
    SCOPED_TRACE(::testing::Message() << "position " << piece.position << " count " << piece.count);
    // The bytes around the piece hold 0xEE as guards, with four behind it. For {17, 33, 5} the
    // buffer has 42 bytes: 0 to 4 and 38 to 41 must stay 0xEE, and 5 to 37 receive the data.
    Bytes buffer(piece.offset + piece.count + 4, 0xEE);
    stream.SetPosition(piece.position);
    const std::size_t read = stream.Read(std::span(buffer).subspan(piece.offset, piece.count));
    ASSERT_EQ(read, piece.count);
    EXPECT_EQ(stream.Position(), piece.position + static_cast<std::int64_t>(piece.count));
    for (std::size_t i = 0; i < piece.offset; ++i) EXPECT_EQ(buffer[i], 0xEE);
    EXPECT_TRUE(std::equal(plain.begin() + piece.position, plain.begin() + piece.position + static_cast<std::ptrdiff_t>(piece.count),
                           buffer.begin() + static_cast<std::ptrdiff_t>(piece.offset)));
    for (std::size_t i = piece.offset + piece.count; i < buffer.size(); ++i) EXPECT_EQ(buffer[i], 0xEE);
  }
}

TEST_F(ABFileStreamTest, ReadsAtTheEndAreShortAndDecipherWhatTheyReturn) {
  const Bytes plain = Pattern(100);
  const auto key = ABFileStream::DeriveKey(AbKeyHelper::Password(), AbKeyHelper::Salt());
  const std::string path = WriteFile("file", ClosedForm(plain, key));
  ABFileStream stream = Open(path);
  EXPECT_EQ(stream.Length(), 100);
  Bytes buffer(64);
  // Leads to position 90, which is byte 10 of the block under counter 6. Only 10 of the 64 bytes
  // asked for remain.
  stream.Seek(-10, SeekOrigin::End);
  ASSERT_EQ(stream.Read(buffer), 10u);
  EXPECT_TRUE(std::equal(plain.end() - 10, plain.end(), buffer.begin()));
  // The end of the file shows as a count of zero, not as an exception.
  EXPECT_EQ(stream.Read(buffer), 0u);
}

TEST_F(ABFileStreamTest, ReadsLongerThanOneCipherBatchMatchTheClosedForm) {
  // Past the library path's largest single batch of keystream, starting inside a block.
  const Bytes plain = Pattern((std::size_t{3} << 20) + 777, 11);
  const auto key = ABFileStream::DeriveKey(AbKeyHelper::Password(), AbKeyHelper::Salt());
  const std::string path = WriteFile("big", ClosedForm(plain, key));
  for (const Keystream keystream : kKeystreams) {
    SCOPED_TRACE(Name(keystream));
    const auto stream = OpenWith(keystream, path);
    stream->SetPosition(9);
    // The read takes 7 bytes from the first block and 9 from the last, with whole blocks between
    // them, so both partial ends are covered along with the long middle.
    Bytes buffer(plain.size() - 9);
    ASSERT_EQ(stream->Read(buffer), buffer.size());
    EXPECT_TRUE(std::equal(plain.begin() + 9, plain.end(), buffer.begin()));
  }
}

TEST_F(ABFileStreamTest, RandomPiecesMatchTheClosedFormOnEitherKeystream) {
  // Sizes around the edges of blocks and of the batches of blocks enciphered together, at positions in
  // and between blocks, up to and past the end of the file.
  const Bytes plain = Pattern(70001, 5);
  const auto key = ABFileStream::DeriveKey(AbKeyHelper::Password(), AbKeyHelper::Salt());
  const std::string path = WriteFile("file", ClosedForm(plain, key));
  // One generator runs on through both keystreams, so the second gets other pieces than the first.
  // The fixed seed keeps a failure repeatable.
  std::mt19937 random(99);
  const std::size_t sizes[] = {1, 15, 16, 17, 63, 64, 127, 128, 129, 191, 192, 193, 255, 256, 447, 448, 4096, 16384};
  for (const Keystream keystream : kKeystreams) {
    const auto stream = OpenWith(keystream, path);
    for (int i = 0; i < 400; ++i) {
      // Even rounds take a size from the edge list, odd rounds any size from 0 to 4999.
      const std::size_t count = i % 2 == 0 ? sizes[random() % std::size(sizes)] : random() % 5000;
      // Ranges from 0 to 70020 in a file of 70001 bytes, so some reads start at or beyond the end.
      const std::size_t position = random() % (plain.size() + 20);
      SCOPED_TRACE(::testing::Message() << Name(keystream) << " position " << position << " count " << count);
      Bytes buffer(count);
      stream->SetPosition(static_cast<std::int64_t>(position));
      const std::size_t read = stream->Read(buffer);
      // The inner min keeps the unsigned subtraction from wrapping when the position is past the
      // end. Position 69991 with count 64 expects 10 bytes, position 70010 expects none.
      ASSERT_EQ(read, std::min(count, plain.size() - std::min(position, plain.size())));
      ASSERT_TRUE(std::equal(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(read),
                             plain.begin() + static_cast<std::ptrdiff_t>(position)));
    }
  }
}

TEST_F(ABFileStreamTest, EitherKeystreamReadsWhatTheOtherWrote) {
  const Bytes plain = Pattern(10000, 8);
  for (const Keystream writer : kKeystreams) {
    const Keystream reader = writer == Keystream::Library ? Keystream::Chosen : Keystream::Library;
    SCOPED_TRACE(::testing::Message() << "written with the " << Name(writer));
    const std::string path = (dir.path() / Name(writer)).string();
    {
      const auto out = OpenWith(writer, path, FileMode::Create, FileAccess::Write);
      // The three writes cover bytes 3 to 4002, then 0 to 2, then 4003 to 9999. The first leaves a
      // gap that the second fills, and the pieces meet inside blocks, so each must pick up the
      // keystream partway.
      out->SetPosition(3);
      out->Write(std::span(plain).subspan(3, 4000));
      out->SetPosition(0);
      out->Write(std::span(plain).first(3));
      out->SetPosition(4003);
      out->Write(std::span(plain).subspan(4003));
    }
    // The writer went out of scope above, so its data has reached the file before the reader opens
    // it.
    const auto in = OpenWith(reader, path);
    Bytes back(plain.size());
    ASSERT_EQ(in->Read(back), plain.size());
    EXPECT_EQ(back, plain);
  }
}

TEST_F(ABFileStreamTest, FarPositionsUseTheFullSixtyFourBitCounter) {
  // Sparse files reach positions whose counters pass 32 bits: one write crosses from counter
  // 2^32 - 1 to 2^32 and on, another starts at 1 TiB, near counter 2^36.
  const Bytes plain = Pattern(3000, 4);
  const auto key = ABFileStream::DeriveKey(AbKeyHelper::Password(), AbKeyHelper::Salt());
  // The first position is byte 5 under counter 2^32 - 2. After 11 bytes comes counter 2^32 - 1,
  // and 16 bytes later 2^32, where a 32-bit counter would have wrapped to zero. The second is byte
  // 7 under counter 2^36 + 1.
  const std::uint64_t positions[] = {((std::uint64_t{1} << 32) - 3) * 16 + 5, (std::uint64_t{1} << 40) + 7};
  for (const Keystream keystream : kKeystreams) {
    for (const std::uint64_t position : positions) {
      SCOPED_TRACE(::testing::Message() << Name(keystream) << " position " << position);
      const std::string path = (dir.path() / "sparse").string();
      {
        const auto out = OpenWith(keystream, path, FileMode::Create, FileAccess::Write);
        out->SetPosition(static_cast<std::int64_t>(position));
        out->Write(plain);
      }
      // A plain FileStream fetches the stored bytes without deciphering them. ReadRaw would not do
      // here, as it loads the whole file, including the huge gap before the data.
      FileStream raw(path, FileMode::Open, FileAccess::Read);
      raw.SetPosition(static_cast<std::int64_t>(position));
      Bytes stored(plain.size());
      ASSERT_EQ(raw.Read(stored), plain.size());
      EXPECT_EQ(stored, ClosedForm(plain, key, position));
      // Closed before the removal, since some platforms refuse to delete an open file.
      raw.Close();
      std::filesystem::remove(path);
    }
  }
}

TEST_F(ABFileStreamTest, WritesEncipherAtTheirPositionAndLeaveTheCallersBytesPlain) {
  const Bytes plain = Pattern(3000, 3);
  const std::string path = (dir.path() / "written").string();
  {
    ABFileStream stream = Open(path, FileMode::Create, FileAccess::ReadWrite);
    // Out of order and in odd sizes: the second half first, then the first.
    stream.SetPosition(1501);
    // A separate copy, so that the comparison after the write can tell whether the stream changed
    // the caller's buffer. The split at 1501 is 93 * 16 + 13, inside a block.
    const Bytes tail(plain.begin() + 1501, plain.end());
    stream.Write(tail);
    EXPECT_EQ(tail, Bytes(plain.begin() + 1501, plain.end()));
    stream.SetPosition(0);
    stream.Write(std::span(plain).first(1501));
    // The tail had already extended the file to 3000 bytes, and filling in the front must not
    // change that.
    EXPECT_EQ(stream.Length(), 3000);
  }
  const auto key = ABFileStream::DeriveKey(AbKeyHelper::Password(), AbKeyHelper::Salt());
  // The stored bytes are compared first, because reading back alone would also succeed with a
  // wrong keystream used the same way in both directions.
  EXPECT_EQ(ReadRaw(path), ClosedForm(plain, key));
  ABFileStream reader = Open(path);
  Bytes back(3000);
  ASSERT_EQ(reader.Read(back), 3000u);
  EXPECT_EQ(back, plain);
}

// The write of a range of a caller's buffer enciphers that range in place, as the file holds it, and
// leaves the bytes around it alone; a read of a range deciphers it back.
TEST_F(ABFileStreamTest, AWriteOfARangeLeavesTheCallersBytesEnciphered) {
  const Bytes plain = Pattern(100, 5);
  const std::string path = (dir.path() / "ranged").string();
  Bytes buffer = plain;
  {
    ABFileStream stream = Open(path, FileMode::Create, FileAccess::ReadWrite);
    stream.SetPosition(7);
    stream.Write(buffer, 10, 80);
    EXPECT_THROW(stream.Write(buffer, 90, 11), ArgumentOutOfRangeException);
    EXPECT_THROW(stream.Write(buffer, -1, 2), ArgumentOutOfRangeException);
    EXPECT_EQ(stream.Length(), 87);
  }
  const auto key = ABFileStream::DeriveKey(AbKeyHelper::Password(), AbKeyHelper::Salt());
  const Bytes stored = ReadRaw(path);
  ASSERT_EQ(stored.size(), 87u);
  EXPECT_EQ(Bytes(buffer.begin() + 10, buffer.begin() + 90), Bytes(stored.begin() + 7, stored.end()));
  EXPECT_EQ(Bytes(buffer.begin() + 10, buffer.begin() + 90),
            ClosedForm(Bytes(plain.begin() + 10, plain.begin() + 90), key, 7));
  EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + 10), Bytes(plain.begin(), plain.begin() + 10));
  EXPECT_EQ(Bytes(buffer.begin() + 90, buffer.end()), Bytes(plain.begin() + 90, plain.end()));

  ABFileStream reader = Open(path);
  reader.SetPosition(7);
  Bytes back(100, 0xAB);
  EXPECT_EQ(reader.Read(back, 20, 80), 80);
  EXPECT_EQ(Bytes(back.begin() + 20, back.end()), Bytes(plain.begin() + 10, plain.begin() + 90));
  EXPECT_EQ(Bytes(back.begin(), back.begin() + 20), Bytes(20, 0xAB));
}

// The file holds nothing but enciphered bytes, so a different pair raises no error: the read
// returns its full 64 bytes, and only their content differs.
TEST_F(ABFileStreamTest, AFileUnderAnotherPairDoesNotReadBack) {
  const Bytes plain = Pattern(64);
  const std::string path = (dir.path() / "other").string();
  {
    ABFileStream writer(path, FileMode::Create, FileAccess::Write, "another", "pair");
    writer.Write(plain);
  }
  ABFileStream reader = Open(path);
  Bytes back(64);
  ASSERT_EQ(reader.Read(back), 64u);
  EXPECT_NE(back, plain);
}

TEST_F(ABFileStreamTest, MissingFileThrowsAndAClosedStreamRefusesUse) {
  // The constructor opens the file, so the exception comes before there is a stream to use.
  EXPECT_THROW(Open((dir.path() / "missing").string()), IOException);

  const std::string path = WriteFile("file", Pattern(32));
  ABFileStream stream = Open(path);
  EXPECT_TRUE(stream.CanRead());
  stream.Close();
  // After Close the capability queries still answer, with false, while Read and Position throw.
  EXPECT_FALSE(stream.CanRead());
  EXPECT_FALSE(stream.CanSeek());
  Bytes buffer(4);
  EXPECT_THROW(stream.Read(buffer), ObjectDisposedException);
  EXPECT_THROW(stream.Position(), ObjectDisposedException);
  // Closing twice is allowed.
  EXPECT_NO_THROW(stream.Close());
}

TEST_F(ABFileStreamTest, WithoutAutoDisposeTheFileStaysOpenForItsOtherHolders) {
  const Bytes plain = Pattern(32);
  const std::string path = WriteFile("file", plain);
  std::shared_ptr<FileStream> base;
  {
    ABFileStream stream = Open(path);
    // Must be set before the stream is destroyed, since that is when it decides whether to close
    // the base file.
    stream.autoDisposeBaseStream = false;
    base = stream.BaseStream();
  }
  Bytes raw(32);
  // The position is set explicitly, so the check does not depend on where the enciphering stream
  // left the shared file.
  base->SetPosition(0);
  ASSERT_EQ(base->Read(raw), 32u);
  // The base stream does not decipher, so it returns exactly what WriteFile stored.
  EXPECT_EQ(raw, plain);

  {
    ABFileStream stream = Open(path);
    base = stream.BaseStream();
  }
  // With the flag at its default, destroying the stream closes the file. The shared pointer still
  // keeps the object alive, so its use is refused with an exception.
  EXPECT_THROW(base->Read(raw), ObjectDisposedException);
}

// The engine's bundle reader working from the deciphering stream, seeking and reading in the pieces it
// chooses.
class DecipheringBundleStream final : public Host::BundleStream {
 public:
  explicit DecipheringBundleStream(const std::string& path)
      : _stream(path, FileMode::Open, FileAccess::Read, AbKeyHelper::Password(), AbKeyHelper::Salt()) {}
  std::int64_t Length() override { return _stream.Length(); }
  // Enciphering keeps every byte at its offset, so the reader's positions in the plain bundle
  // apply unchanged to the enciphered file.
  void Seek(std::int64_t position) override { _stream.SetPosition(position); }
  std::size_t Read(std::span<std::uint8_t> buffer) override { return _stream.Read(buffer); }

 private:
  // Held by value, so the file stays open as long as the adapter that the bundle loader receives.
  ABFileStream _stream;
};

TEST_F(ABFileStreamTest, AnEncipheredBundleOpensThroughTheStream) {
  Host::BundleWriter writer("ui/login");
  const std::string text(70000, 'x');
  writer.Add("Assets/UI/Login/Notes.txt", "TextAsset",
             std::vector<std::byte>(reinterpret_cast<const std::byte*>(text.data()),
                                    reinterpret_cast<const std::byte*>(text.data()) + text.size()));
  std::string error;
  const Bytes plain = writer.Build(Host::BundleWriter::ReservedSize, &error);
  // An empty result means that the build failed, and the message then shows the writer's own error
  // text.
  ASSERT_FALSE(plain.empty()) << error;
  const std::string path = (dir.path() / "ui_login").string();
  {
    ABFileStream out = Open(path, FileMode::Create, FileAccess::Write);
    out.Write(plain);
  }
  // Proves that the file on disk differs from the bundle, so the load below cannot succeed by
  // reading plain bytes.
  ASSERT_NE(ReadRaw(path), plain);

  // Receives the same ReservedSize that Build was given above.
  const auto bundle = Host::AssetBundle::LoadFromStream(std::make_unique<DecipheringBundleStream>(path), 0,
                                                        Host::BundleWriter::ReservedSize);
  ASSERT_TRUE(bundle);
  const auto asset = bundle->LoadAsset<Host::TextAsset>("Assets/UI/Login/Notes.txt");
  ASSERT_TRUE(asset);
  EXPECT_EQ(asset->text(), text);
  // Unloading comes last, once the asset's text has been compared.
  bundle->Unload(true);
}

}  // namespace
}  // namespace DarozEzud
