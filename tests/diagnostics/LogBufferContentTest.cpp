/*
 * Feeds LogBufferContent::Compact hand-built buffer images and compares what it keeps with the
 * expected lines. The cases lay text out in zero-padded slabs and put zero bytes where part of a
 * line is missing. A line comes through only with all its bytes, and the kept lines close up in
 * their old order.
 */
#include <gtest/gtest.h>

#include <string>

#include "diagnostics/LogBufferContent.h"

namespace {

using DarozEzud::LogBufferContent;

constexpr std::size_t kSlab = LogBufferContent::SlabSize;

// The output starts as long as the input and is then cut to the length Compact returns. The '?'
// fill makes bytes that were counted but not written fail the comparison.
std::string Compact(const std::string& content) {
  std::string out(content.size(), '?');
  out.resize(LogBufferContent::Compact({reinterpret_cast<const std::uint8_t*>(content.data()), content.size()},
                                       reinterpret_cast<std::uint8_t*>(out.data())));
  return out;
}

// `text` at the start of `slabs` slabs, zeros up to their end.
std::string Padded(const std::string& text, std::size_t slabs) { return text + std::string(slabs * kSlab - text.size(), '\0'); }
std::string Slab(const std::string& text) { return Padded(text, 1); }

// Built with a count, because the literal "\0" taken as a C string would give an empty string.
const std::string kZero(1, '\0');

TEST(LogBufferContentTest, KeepsEveryWholeLineAndDropsZerosAndTornPieces) {
  const std::string filler = std::string(kSlab - 4, 'f') + "\n";  // "l1\n" + filler ends on the slab's end
  // At kSlab + 3 bytes it fits in no single slab, so behind "l1\n" it runs into the second one.
  const std::string spanning = "{" + std::string(kSlab, 's') + "}\n";
  struct Case {
    const char* name;
    std::string content;
    std::string kept;
  };
  const Case cases[] = {
      {"an earlier version's content, without zeros", "a\n\nb\nc\n", "a\n\nb\nc\n"},
      {"slabs padded with zeros", Slab("l1\nl2\n") + Slab("l3\n") + Slab(""), "l1\nl2\nl3\n"},
      {"a line without its head", Slab("l1\n" + kZero + "est of it\nl2\n"), "l1\nl2\n"},
      {"a line without its middle", Slab("l1\nhe" + kZero + kZero + "tail\n") + Slab("l2\n"), "l1\nl2\n"},
      {"a line without its tail", Slab("l1\nhead") + Slab("l2\n"), "l1\nl2\n"},
      {"a line ending on the slab's end", "l1\n" + filler + Slab("l2\n"), "l1\n" + filler + "l2\n"},
      {"a headless line up to the slab's end", "l1\n" + kZero + filler.substr(1) + Slab("l2\n"), "l1\nl2\n"},
      {"a line across slabs", Padded("l1\n" + spanning, 2) + Slab("l2\n"), "l1\n" + spanning + "l2\n"},
      {"a headless line across slabs", Padded("l1\n" + kZero + spanning.substr(1) + "l2\n", 2), "l1\nl2\n"},
      {"a last piece without its line end", "a\nb\nhalf", "a\nb\n"},
      {"zeros only", std::string(2 * kSlab, '\0'), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Compact(c.content), c.kept);
  }
}

}  // namespace
