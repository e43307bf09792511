/*
 * Converts PNG bytes to RGBA pixels and back, and edits or looks up single chunks without touching
 * the pixels. Decoding, chunk replacement and chunk lookup share one walk over the file, which
 * hands a callback views into the caller's buffer. Decode runs that walk first, then lets libpng
 * read the same bytes from the start through a cursor, header before rows, because the pixel
 * storage is sized between the two steps. Encode points libpng at the image's own pixels and chunk
 * data and collects the output in a vector.
 */
#include "host/assets/PngImage.h"

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <new>
#include <utility>

namespace Host {

// Pixels are written and read as RGBA bytes in memory order.
static_assert(sizeof(Color32) == 4);

namespace {

// libpng delivers the file in pieces; each is appended to the vector that Encode registered as the
// I/O pointer.
void AppendPng(png_structp png, png_bytep data, png_size_t size) {
  auto* out = static_cast<std::vector<std::byte>*>(png_get_io_ptr(png));
  const auto* begin = reinterpret_cast<const std::byte*>(data);
  out->insert(out->end(), begin, begin + size);
}

constexpr std::array<std::uint8_t, 8> kSignature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
// Keeping lengths at or below this also means that length + 4, as passed to crc32, fits in 32
// bits.
constexpr size_t kChunkLimit = 0x7FFFFFFF;

// Both views borrow from the walked buffer, so a visitor copies whatever must outlive it. The
// range from begin to end is the whole raw chunk, which WithChunk copies unchanged.
struct Chunk {
  std::string_view type;
  std::span<const std::uint8_t> data;
  size_t begin = 0;  // offset of the length field
  size_t end = 0;    // offset after the CRC
};

// Each byte is widened to unsigned before the shift, since a byte of 0x80 or more shifted by 24
// would not fit a signed int. Bytes 00 00 01 00 give 256.
std::uint32_t ReadBE(const std::uint8_t* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

void WriteBE(std::vector<std::byte>& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::byte>((value >> shift) & 0xFF));
}

// Returns false so that a check can report and leave in one statement. A null `error` discards the
// message, which FindChunk relies on.
bool Fail(std::string* error, std::string message) {
  if (error) *error = std::move(message);
  return false;
}

bool ValidType(std::string_view type) {
  return std::all_of(type.begin(), type.end(), [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); });
}

// Calls `visit` for each chunk in order until it returns false or IEND has been visited; checks lengths and
// CRCs. False with `error` set on damage.
bool WalkChunks(std::span<const std::byte> bytes, const std::function<bool(const Chunk&)>& visit, std::string* error) {
  if (!PngImage::HasSignature(bytes)) return Fail(error, "not a PNG image");
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
  size_t at = kSignature.size();
  while (true) {
    // 12 is the size of an empty chunk: length, type and CRC at 4 bytes each. `at` never passes
    // the end, so the subtraction cannot wrap, and this check lets the next one subtract 12 more.
    if (bytes.size() - at < 12) return Fail(error, "the image is truncated");
    std::uint32_t length = ReadBE(data + at);
    if (length > kChunkLimit || length > bytes.size() - at - 12) return Fail(error, "a chunk runs past the end of the image");
    Chunk chunk;
    chunk.type = std::string_view(reinterpret_cast<const char*>(data + at + 4), 4);
    // Checked before the CRC, so the type quoted in the CRC message consists of letters only.
    if (!ValidType(chunk.type)) return Fail(error, "a chunk has an invalid type");
    chunk.data = {data + at + 8, length};
    chunk.begin = at;
    // A 13-byte header chunk starting at 8 ends at 8 + 12 + 13 = 33, where the next chunk begins.
    chunk.end = at + 12 + length;
    // The CRC covers the type and the data but not the length field, hence the start at + 4 and
    // the extra 4 bytes.
    uLong crc = crc32(0L, data + at + 4, static_cast<uInt>(length + 4));
    if (crc != ReadBE(data + at + 8 + length)) return Fail(error, "chunk " + std::string(chunk.type) + " fails its CRC");
    // A visitor that stops early still yields true: the result speaks only of damage, and whatever
    // follows the stopping point stays unchecked.
    if (!visit(chunk)) return true;
    if (chunk.type == "IEND") return true;
    at = chunk.end;
  }
}

// Bit 0x20 is what separates lower case from upper case in ASCII. In "dzSp" the small d marks the
// chunk as ancillary and the small z as private.
bool IsPrivate(std::string_view type) { return (type[1] & 0x20) != 0; }
bool IsCritical(std::string_view type) { return (type[0] & 0x20) == 0; }

std::vector<std::byte> MakeChunk(std::string_view type, std::span<const std::uint8_t> data) {
  std::vector<std::byte> out;
  out.reserve(data.size() + 12);
  WriteBE(out, static_cast<std::uint32_t>(data.size()));
  for (char c : type) out.push_back(static_cast<std::byte>(c));
  for (std::uint8_t b : data) out.push_back(static_cast<std::byte>(b));
  // Skips the 4 length bytes just written, matching the range that WalkChunks verifies.
  uLong crc = crc32(0L, reinterpret_cast<const Bytef*>(out.data() + 4), static_cast<uInt>(data.size() + 4));
  WriteBE(out, static_cast<std::uint32_t>(crc));
  return out;
}

std::span<const std::uint8_t> AsBytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// libpng reports a fault by jumping back to where the read began: the functions that can jump hold
// nothing that needs destroying, and what they read goes into storage their callers own.
struct PngSource {
  const std::byte* data;
  size_t size;
  size_t at;
  char fault[160];
};

void ReadPng(png_structp png, png_bytep out, png_size_t count) {
  auto* source = static_cast<PngSource*>(png_get_io_ptr(png));
  // png_error does not return, so the copy below runs only when enough bytes remain.
  if (count > source->size - source->at) png_error(png, "the image is truncated");
  std::memcpy(out, source->data + source->at, count);
  source->at += count;
}

// Keeps the message for Decode, cut to fit the buffer, then jumps. libpng requires that an error
// handler never return, and the jump needs the function that called setjmp to be still running.
void PngFault(png_structp png, png_const_charp message) {
  auto* source = static_cast<PngSource*>(png_get_error_ptr(png));
  std::snprintf(source->fault, sizeof source->fault, "%s", message ? message : "unknown fault");
  png_longjmp(png, 1);
}

// Replaces libpng's default handler, which would print warnings to stderr.
void PngWarning(png_structp, png_const_charp) {}

// Reads the header and sets the image up to come out as 8-bit RGBA rows.
bool ReadPngHeader(png_structp png, png_infop info, std::uint32_t* width, std::uint32_t* height) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_user_limits(png, PngImage::MaxSide, PngImage::MaxSide);
  png_read_info(png, info);
  // These requests must come after the header is read and before png_read_update_info. Palette,
  // low-depth grey and transparency data expand to full samples, 16-bit samples drop to 8, grey
  // becomes RGB, and opaque alpha is added where there is none.
  png_set_expand(png);
  png_set_strip_16(png);
  png_set_gray_to_rgb(png);
  png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  *width = png_get_image_width(png, info);
  *height = png_get_image_height(png, info);
  // Decode allocates exactly 4 bytes per pixel, so any other row size must be refused before rows
  // are written into that storage.
  return png_get_rowbytes(png, info) == static_cast<size_t>(*width) * 4;
}

bool ReadPngRows(png_structp png, png_infop info, png_bytepp rows) {
  // The jump target set in ReadPngHeader died when that function returned, so each stage sets its
  // own.
  if (setjmp(png_jmpbuf(png))) return false;
  png_read_image(png, rows);
  png_read_end(png, info);
  return true;
}

bool WritePng(png_structp png, png_infop info, std::uint32_t width, std::uint32_t height, png_unknown_chunkp chunks,
              int chunkCount, png_bytepp rows) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  if (chunkCount > 0) {
    // Without this, libpng may leave out unknown chunks whose type is not marked safe to copy.
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_ALWAYS, nullptr, 0);
    png_set_unknown_chunks(png, info, chunks, chunkCount);
  }
  png_set_rows(png, info, rows);
  png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
  return true;
}

}  // namespace

bool PngImage::HasSignature(std::span<const std::byte> bytes) {
  return bytes.size() >= kSignature.size() && std::memcmp(bytes.data(), kSignature.data(), kSignature.size()) == 0;
}

std::optional<PngImage> PngImage::Decode(std::span<const std::byte> bytes, std::string* error) {
  // Our own walk first: it checks every length and CRC, refuses sizes beyond the limits before anything
  // is allocated, and keeps the private chunks that libpng would skip.
  PngImage image;
  bool sawHeader = false, sawEnd = false;
  std::string fault;
  // Stops the walk with a reason of our own. WalkChunks then returns true, so `fault` has to be
  // examined separately afterwards.
  auto refuse = [&](std::string message) {
    fault = std::move(message);
    return false;
  };
  const bool walked = WalkChunks(bytes, [&](const Chunk& chunk) {
    if (!sawHeader) {
      if (chunk.type != "IHDR" || chunk.data.size() != 13) return refuse("the image does not begin with its header");
      sawHeader = true;
      const std::uint32_t width = ReadBE(chunk.data.data()), height = ReadBE(chunk.data.data() + 4);
      // The pixel limit is tighter than the side limit: 16384 x 4096 is exactly 2^26 and passes,
      // while 16384 x 16384 is 2^28 and is refused.
      if (width == 0 || height == 0 || width > MaxSide || height > MaxSide || std::uint64_t{width} * height > MaxPixels) {
        return refuse("the image size " + std::to_string(width) + "x" + std::to_string(height) + " is empty or too large");
      }
      return true;
    }
    if (chunk.type == "IEND") sawEnd = true;
    if (!IsCritical(chunk.type) && IsPrivate(chunk.type)) {
      image.privateChunks.emplace_back(std::string(chunk.type),
                                       std::string(reinterpret_cast<const char*>(chunk.data.data()), chunk.data.size()));
    }
    return true;
  }, error);
  if (!walked) return std::nullopt;
  if (!fault.empty()) {
    Fail(error, fault);
    return std::nullopt;
  }
  if (!sawEnd) {
    Fail(error, "the image is truncated");
    return std::nullopt;
  }

  // The cursor starts at 0 because libpng reads the signature itself. The zeroed `fault` later
  // shows whether libpng reported anything.
  PngSource source{bytes.data(), bytes.size(), 0, {}};
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &source, PngFault, PngWarning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    throw std::bad_alloc();
  }
  png_set_read_fn(png, &source, ReadPng);
  std::vector<png_bytep> rows;
  bool read = ReadPngHeader(png, info, &image.width, &image.height);
  if (read) {
    image.pixels.resize(static_cast<size_t>(image.width) * image.height);
    rows.resize(image.height);
    auto* base = reinterpret_cast<png_bytep>(image.pixels.data());
    // Rows point straight into `pixels`, which must not be resized until reading ends. With a
    // width of 3, row 2 starts at byte 24.
    for (std::uint32_t y = 0; y < image.height; ++y) rows[y] = base + static_cast<size_t>(y) * image.width * 4;
    read = ReadPngRows(png, info, rows.data());
  }
  png_destroy_read_struct(&png, &info, nullptr);
  if (!read) {
    // An empty `fault` here means that the row size check failed without a libpng error.
    Fail(error, std::string("the image cannot be decoded: ") + (source.fault[0] ? source.fault : "its layout is unknown"));
    return std::nullopt;
  }
  return image;
}

std::vector<std::byte> PngImage::Encode() const {
  std::vector<std::byte> out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    throw std::bad_alloc();
  }
  // The entries borrow their data from `privateChunks`. They start zeroed, so a type shorter than
  // 4 characters is padded with zeros.
  std::vector<png_unknown_chunk> chunks(privateChunks.size());
  for (size_t i = 0; i < privateChunks.size(); ++i) {
    const auto& [type, data] = privateChunks[i];
    std::memcpy(chunks[i].name, type.data(), std::min<size_t>(4, type.size()));
    chunks[i].name[4] = 0;
    chunks[i].data = reinterpret_cast<png_bytep>(const_cast<char*>(data.data()));
    chunks[i].size = data.size();
    // Places the chunks right after the header, ahead of the pixel data.
    chunks[i].location = PNG_HAVE_IHDR;
  }
  // `pixels` must hold width * height entries, as these pointers are derived from the dimensions
  // alone.
  std::vector<png_bytep> rows(height);
  auto* base = reinterpret_cast<png_bytep>(const_cast<Color32*>(pixels.data()));
  for (std::uint32_t y = 0; y < height; ++y) rows[y] = base + static_cast<size_t>(y) * width * 4;
  png_set_write_fn(png, &out, AppendPng, nullptr);
  const bool written = WritePng(png, info, width, height, chunks.data(), static_cast<int>(chunks.size()), rows.data());
  png_destroy_write_struct(&png, &info);
  // Writing to memory fails only when memory runs out.
  if (!written) throw std::bad_alloc();
  return out;
}

std::optional<std::vector<std::byte>> PngImage::WithChunk(std::span<const std::byte> png, std::string_view type,
                                                          std::string_view data, std::string* error) {
  // The minimum keeps the copy within inputs shorter than a signature; the walk then refuses them.
  std::vector<std::byte> out(png.begin(), png.begin() + static_cast<std::ptrdiff_t>(std::min(png.size(), kSignature.size())));
  bool inserted = false;
  bool walked = WalkChunks(png, [&](const Chunk& chunk) {
    // Every existing chunk of this type is dropped, so duplicates collapse into the one added
    // after the header. Others are copied raw with their CRCs.
    if (chunk.type != type) {
      out.insert(out.end(), png.begin() + static_cast<std::ptrdiff_t>(chunk.begin),
                 png.begin() + static_cast<std::ptrdiff_t>(chunk.end));
    }
    if (!inserted && chunk.type == "IHDR") {
      std::vector<std::byte> added = MakeChunk(type, AsBytes(data));
      out.insert(out.end(), added.begin(), added.end());
      inserted = true;
    }
    return true;
  }, error);
  if (!walked) return std::nullopt;
  if (!inserted) {
    Fail(error, "the image does not begin with its header");
    return std::nullopt;
  }
  return out;
}

// Damage before the match gives nothing, while damage after it goes unnoticed. A chunk without
// data gives an empty string, not null.
std::optional<std::string> PngImage::FindChunk(std::span<const std::byte> png, std::string_view type) {
  std::optional<std::string> found;
  WalkChunks(png, [&](const Chunk& chunk) {
    if (chunk.type != type) return true;
    found.emplace(reinterpret_cast<const char*>(chunk.data.data()), chunk.data.size());
    return false;
  }, nullptr);
  return found;
}

}  // namespace Host
