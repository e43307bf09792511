/*
 * Makes and applies binary deltas between two versions of a file, with the old version serving as
 * a zstd prefix. Make compresses in memory and throws when zstd fails. Apply works on files and
 * reports failure in its result: it checks the base's size and the window declared in the delta's
 * header before it sets up a decoder, then sends each decoded piece to both the output file and an
 * MD5 digest. The small structs release descriptors, mappings and contexts on every return path,
 * which Apply's many early exits depend on.
 */
#include "hotupdate/ZstdDelta.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#define ZSTD_STATIC_LINKING_ONLY  // the frame header reader
#include <zstd.h>

#include <algorithm>
#include <bit>
#include <cstdio>
#include <filesystem>
#include <memory>

#include "util/Exceptions.h"
#include "util/Hex.h"

namespace DarozEzud {

namespace {

// Reading and writing in pieces this size keeps the memory of an apply at the window plus a little.
constexpr std::size_t kChunk = 128 * 1024;

// The smallest window log that covers `bytes`, within what zstd accepts.
int WindowLogFor(std::uint64_t bytes) {
  // zstd takes windows as powers of two, so the size is rounded up: 1024 gives bit_width(1023) =
  // 10, 1025 gives bit_width(1024) = 11. Zero is handled apart because bytes - 1 would wrap round.
  const int log = bytes <= 1 ? 0 : std::bit_width(bytes - 1);
  return std::clamp(log, ZSTD_WINDOWLOG_MIN, static_cast<int>(ZSTD_WINDOWLOG_MAX));
}

// zstd returns sizes and error codes in the same size_t, so a result must pass here before it is
// used as a size.
void Check(std::size_t result, const char* what) {
  if (ZSTD_isError(result)) throw InvalidOperationException(std::string(what) + ": " + ZSTD_getErrorName(result));
}

struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

struct Mapping {
  void* data = nullptr;
  std::size_t size = 0;
  ~Mapping() {
    if (data) ::munmap(data, size);
  }
};

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

struct DigestFree {
  void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

struct DCtxFree {
  void operator()(ZSTD_DCtx* context) const { ZSTD_freeDCtx(context); }
};

}  // namespace

std::vector<std::byte> ZstdDelta::Make(std::span<const std::byte> base, std::span<const std::byte> target, int level) {
  std::unique_ptr<ZSTD_CCtx, decltype(&ZSTD_freeCCtx)> context(ZSTD_createCCtx(), &ZSTD_freeCCtx);
  if (!context) throw InvalidOperationException("zstd: no compression context");
  ZSTD_CCtx* cctx = context.get();
  Check(ZSTD_CCtx_setParameter(cctx, ZSTD_c_compressionLevel, level), "zstd level");
  Check(ZSTD_CCtx_setParameter(cctx, ZSTD_c_enableLongDistanceMatching, 1), "zstd long matching");
  // The larger file decides: a 5000-byte base and a 3000-byte target give bit_width(4999) = 13, a
  // window of 8192 bytes.
  Check(ZSTD_CCtx_setParameter(cctx, ZSTD_c_windowLog, WindowLogFor(std::max(base.size(), target.size()))), "zstd window");
  Check(ZSTD_CCtx_setParameter(cctx, ZSTD_c_contentSizeFlag, 1), "zstd content size");
  // The frame does not name the base it was made from, so this checksum is what makes Apply fail
  // on a wrong base that still decodes.
  Check(ZSTD_CCtx_setParameter(cctx, ZSTD_c_checksumFlag, 1), "zstd checksum");
  // zstd keeps only a reference, and for the next compression alone, so `base` must stay unchanged
  // until ZSTD_compress2 returns.
  Check(ZSTD_CCtx_refPrefix(cctx, base.data(), base.size()), "zstd prefix");
  std::vector<std::byte> delta(ZSTD_compressBound(target.size()));
  const std::size_t size = ZSTD_compress2(cctx, delta.data(), delta.size(), target.data(), target.size());
  Check(size, "zstd compression");
  delta.resize(size);
  return delta;
}

std::int64_t ZstdDelta::DeclaredWindow(std::span<const std::byte> head) {
  ZSTD_frameHeader header{};
  if (ZSTD_getFrameHeader(&header, head.data(), head.size()) != 0 || header.frameType != ZSTD_frame) return -1;
  return static_cast<std::int64_t>(header.windowSize);
}

ZstdDelta::Applied ZstdDelta::Apply(const std::string& basePath, const std::string& deltaPath,
                                    const std::string& outPath, std::int64_t expectedSize, std::int64_t maxWindow) {
  Applied applied;
  // Each failure after this point removes outPath, even one that comes before the file is opened,
  // so an older file of that name goes too. The error_code overload keeps the removal from
  // throwing.
  const auto fail = [&](std::string why) {
    std::error_code error;
    std::filesystem::remove(outPath, error);
    applied.error = std::move(why);
    return applied;
  };

  Fd base{::open(basePath.c_str(), O_RDONLY | O_CLOEXEC)};
  struct stat info {};
  if (base.fd < 0 || ::fstat(base.fd, &info) != 0) return fail("the base " + basePath + " cannot be read");
  if (info.st_size > maxWindow) return fail("the base is larger than the delta window allowed");
  Mapping prefix;
  // mmap refuses a length of zero, so an empty base stays a null prefix of size 0.
  if (info.st_size > 0) {
    prefix.size = static_cast<std::size_t>(info.st_size);
    prefix.data = ::mmap(nullptr, prefix.size, PROT_READ, MAP_PRIVATE, base.fd, 0);
    if (prefix.data == MAP_FAILED) {
      // MAP_FAILED is not null, so without this reset the destructor would try to unmap it.
      prefix.data = nullptr;
      return fail("the base " + basePath + " cannot be mapped");
    }
    ::madvise(prefix.data, prefix.size, MADV_SEQUENTIAL);
  }

  std::unique_ptr<std::FILE, FileCloser> delta(std::fopen(deltaPath.c_str(), "rbe"));
  if (!delta) return fail("the delta " + deltaPath + " cannot be read");
  std::vector<std::byte> input(kChunk);
  std::size_t have = std::fread(input.data(), 1, input.size(), delta.get());
  const std::int64_t window = DeclaredWindow(std::span(input.data(), have));
  if (window < 0) return fail("the delta holds no zstd frame");
  if (window > maxWindow) {
    return fail("the delta asks for a " + std::to_string(window) + "-byte window, above the " +
                std::to_string(maxWindow) + " bytes allowed");
  }

  std::unique_ptr<ZSTD_DCtx, DCtxFree> context(ZSTD_createDCtx());
  if (!context) return fail("zstd: no decompression context");
  ZSTD_DCtx* dctx = context.get();
  // Without a raised limit zstd's streaming decoder refuses windows above its default maximum. The
  // limit follows the declared window, which has already been held against maxWindow.
  if (ZSTD_isError(ZSTD_DCtx_setParameter(dctx, ZSTD_d_windowLogMax, WindowLogFor(static_cast<std::uint64_t>(window)))) ||
      ZSTD_isError(ZSTD_DCtx_refPrefix(dctx, prefix.data, prefix.size))) {
    return fail("zstd refuses the delta's window");
  }

  std::unique_ptr<EVP_MD_CTX, DigestFree> digest(EVP_MD_CTX_new());
  if (!digest || EVP_DigestInit_ex(digest.get(), EVP_md5(), nullptr) != 1) return fail("no digest context");
  std::unique_ptr<std::FILE, FileCloser> out(std::fopen(outPath.c_str(), "wbe"));
  if (!out) return fail("cannot write " + outPath);

  std::vector<std::byte> output(kChunk);
  std::int64_t written = 0;
  std::size_t last = 1;  // what the last decode step said is left of the frame; 0 once it is whole
  while (have > 0) {
    ZSTD_inBuffer in{input.data(), have, 0};
    while (in.pos < in.size) {
      // Input is left although the frame is whole; without this test the decoder would take those
      // bytes for the start of another frame.
      if (last == 0) return fail("the delta has bytes after its frame");
      ZSTD_outBuffer piece{output.data(), output.size(), 0};
      last = ZSTD_decompressStream(dctx, &piece, &in);
      if (ZSTD_isError(last)) return fail(std::string("the delta cannot be decoded: ") + ZSTD_getErrorName(last));
      written += static_cast<std::int64_t>(piece.pos);
      // Tested before the write, so the file never grows past expectedSize, however much the delta
      // would expand to.
      if (written > expectedSize) return fail("the delta writes more than the listed size");
      if (piece.pos > 0 && (std::fwrite(output.data(), 1, piece.pos, out.get()) != piece.pos ||
                            EVP_DigestUpdate(digest.get(), output.data(), piece.pos) != 1)) {
        return fail("cannot write " + outPath);
      }
    }
    have = std::fread(input.data(), 1, input.size(), delta.get());
  }
  // The decoder may hold output back until it is asked once more with no new input.
  while (last != 0) {
    ZSTD_inBuffer in{input.data(), 0, 0};
    ZSTD_outBuffer piece{output.data(), output.size(), 0};
    last = ZSTD_decompressStream(dctx, &piece, &in);
    if (ZSTD_isError(last)) return fail(std::string("the delta cannot be decoded: ") + ZSTD_getErrorName(last));
    // No output and an unfinished frame mean the decoder is waiting for input that will not come;
    // looping on would never end.
    if (piece.pos == 0 && last != 0) return fail("the delta ends inside its frame");
    written += static_cast<std::int64_t>(piece.pos);
    if (written > expectedSize) return fail("the delta writes more than the listed size");
    if (std::fwrite(output.data(), 1, piece.pos, out.get()) != piece.pos ||
        EVP_DigestUpdate(digest.get(), output.data(), piece.pos) != 1) {
      return fail("cannot write " + outPath);
    }
  }
  // fread returns 0 for an error as well as at the end, so a read that failed just after the whole
  // frame shows only here.
  if (std::ferror(delta.get())) return fail("the delta " + deltaPath + " cannot be read");
  if (written != expectedSize) return fail("the delta writes fewer bytes than the listed size");
  // fflush hands stdio's buffer to the system and fsync then puts it on disk; the other way round,
  // the tail of the file would miss the sync.
  if (std::fflush(out.get()) != 0 || ::fsync(::fileno(out.get())) != 0) return fail("cannot write " + outPath);
  if (std::fclose(out.release()) != 0) return fail("cannot write " + outPath);

  unsigned char md5[EVP_MAX_MD_SIZE];
  unsigned md5Size = 0;
  if (EVP_DigestFinal_ex(digest.get(), md5, &md5Size) != 1) return fail("no digest");
  applied.md5 = LowerHex(std::span<const std::uint8_t>(md5, md5Size));
  applied.ok = true;
  return applied;
}

}  // namespace DarozEzud
