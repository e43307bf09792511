#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <algorithm>
#include <random>

#include "util/Exceptions.h"
#include "util/Md5Lanes.h"

namespace DarozEzud {
namespace {

using Kernel = Md5Lanes::Kernel;

constexpr Kernel kKernels[] = {Kernel::Scalar, Kernel::Avx2, Kernel::Avx512};

std::vector<std::uint8_t> RandomBytes(std::size_t size, std::uint32_t seed) {
  std::mt19937 random(seed);
  std::vector<std::uint8_t> bytes(size);
  for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
  return bytes;
}

// OpenSSL's one-shot digest: an implementation independent of the lanes.
std::string OneShotMd5(const std::vector<std::uint8_t>& bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EXPECT_EQ(EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_md5(), nullptr), 1);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text;
  for (unsigned int i = 0; i < length; ++i) {
    text += kHex[digest[i] >> 4];
    text += kHex[digest[i] & 0xF];
  }
  return text;
}

// Hands out at most `step` bytes a call, so a piece is gathered from several short reads.
Md5Lanes::Reader ReaderOf(const std::vector<std::uint8_t>& bytes, std::size_t step = 1000) {
  return [&bytes, step](std::uint64_t offset, std::span<std::uint8_t> into) {
    const std::size_t from = std::min<std::size_t>(offset, bytes.size());
    const std::size_t count = std::min({into.size(), bytes.size() - from, step});
    std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(from), count, into.begin());
    return count;
  };
}

// Lengths around the padding's edges (55/56 bytes left in the last block), around a block and a
// piece, and a large one whose lane outlasts the others many times over.
const std::size_t kLengths[] = {0,     1,     55,    56,    57,    63,    64,          65,  119, 120,
                                127,   128,   1000,  16383, 16384, 16385, 16384 + 56, 100000,
                                (std::size_t{1} << 20) + 7};

TEST(Md5LanesTest, EveryKernelMatchesOneShotDigestsOfMixedLengthsHashedTogether) {
  std::vector<std::vector<std::uint8_t>> inputs;
  for (std::size_t i = 0; i < std::size(kLengths); ++i) inputs.push_back(RandomBytes(kLengths[i], static_cast<std::uint32_t>(i)));
  // More messages than the widest kernel has lanes, so lanes are refilled with new messages.
  std::mt19937 random(7);
  for (int i = 0; i < 30; ++i) inputs.push_back(RandomBytes(random() % 70000, 100 + i));
  std::vector<std::string> expected;
  for (const auto& input : inputs) expected.push_back(OneShotMd5(input));

  for (const Kernel kernel : kKernels) {
    SCOPED_TRACE(Md5Lanes::NameOf(kernel));
    if (!Md5Lanes::Supported(kernel)) {
      EXPECT_THROW(Md5Lanes{kernel}, ArgumentException);
      continue;
    }
    std::vector<Md5Lanes::Message> messages(inputs.size());
    for (std::size_t i = 0; i < inputs.size(); ++i) {
      messages[i].read = ReaderOf(inputs[i]);
      messages[i].length = inputs[i].size();
    }
    Md5Lanes::DigestAll(messages, kernel);
    for (std::size_t i = 0; i < inputs.size(); ++i) {
      EXPECT_FALSE(messages[i].error) << inputs[i].size();
      EXPECT_EQ(messages[i].digest, expected[i]) << "length " << inputs[i].size();
    }
    // One engine kept for batch after batch starts every batch afresh.
    Md5Lanes engine(kernel);
    for (const std::size_t from : {std::size_t{0}, std::size_t{5}, std::size_t{0}}) {
      std::vector<Md5Lanes::Message> batch(inputs.size() - from);
      for (std::size_t i = 0; i < batch.size(); ++i) {
        batch[i].read = ReaderOf(inputs[from + i]);
        batch[i].length = inputs[from + i].size();
      }
      Md5Lanes::DigestAll(batch, engine);
      EXPECT_TRUE(engine.Idle());
      for (std::size_t i = 0; i < batch.size(); ++i) EXPECT_EQ(batch[i].digest, expected[from + i]) << "batch from " << from;
    }
  }
}

TEST(Md5LanesTest, AFailedOrShortReadFailsItsMessageAloneAndTheOthersGoOn) {
  const auto good = RandomBytes(50000, 1);
  const auto shorter = RandomBytes(20000, 2);
  for (const Kernel kernel : kKernels) {
    if (!Md5Lanes::Supported(kernel)) continue;
    SCOPED_TRACE(Md5Lanes::NameOf(kernel));
    std::vector<Md5Lanes::Message> messages(3);
    messages[0].read = ReaderOf(good);
    messages[0].length = good.size();
    // The file holds fewer bytes than its length says.
    messages[1].read = ReaderOf(shorter);
    messages[1].length = 30000;
    messages[2].read = [](std::uint64_t offset, std::span<std::uint8_t> into) -> std::size_t {
      if (offset >= 20000) throw IOException("Input/output error");
      std::fill(into.begin(), into.end(), std::uint8_t{0});
      return into.size();
    };
    messages[2].length = 40000;
    Md5Lanes::DigestAll(messages, kernel);
    EXPECT_EQ(messages[0].digest, OneShotMd5(good));
    for (std::size_t i = 1; i < 3; ++i) {
      ASSERT_TRUE(messages[i].error);
      EXPECT_TRUE(messages[i].digest.empty());
      EXPECT_THROW(std::rethrow_exception(messages[i].error), IOException);
    }
  }
}

}  // namespace
}  // namespace DarozEzud
