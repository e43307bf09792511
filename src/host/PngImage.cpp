/*
 * Reads PNG bytes into RGBA pixels, writes pixels back out, and finds or replaces single chunks in
 * an encoded image. Decoding, finding and replacing share one chunk walker, which checks framing
 * and CRCs and hands each chunk to a visitor. Decoding gathers header, palette, transparency and
 * compressed data in that walk, then inflates, undoes the row filters and expands samples to 8
 * bits, pass by pass. Encoding is left to libpng, while replacing a chunk copies the others byte
 * for byte and never decodes pixels.
 */
#include "host/PngImage.h"

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <new>
#include <utility>

namespace Host {

// Pixels are written and read as RGBA bytes in memory order.
static_assert(sizeof(Color32) == 4);

namespace {

void AppendPng(png_structp png, png_bytep data, png_size_t size) {
  auto* out = static_cast<std::vector<std::byte>*>(png_get_io_ptr(png));
  const auto* begin = reinterpret_cast<const std::byte*>(data);
  out->insert(out->end(), begin, begin + size);
}

constexpr std::array<std::uint8_t, 8> kSignature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr size_t kChunkLimit = 0x7FFFFFFF;

// A view into the walked bytes: `type` and `data` own nothing and are valid only while those bytes
// are. `begin` to `end` spans the whole record, 12 bytes more than the data.
struct Chunk {
  std::string_view type;
  std::span<const std::uint8_t> data;
  size_t begin = 0;  // offset of the length field
  size_t end = 0;    // offset after the CRC
};

// PNG integers are big-endian; shifting gives the same value on any host. 00 00 01 02 reads as
// 258.
std::uint32_t ReadBE(const std::uint8_t* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

void WriteBE(std::vector<std::byte>& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::byte>((value >> shift) & 0xFF));
}

// Returns false in all cases, so a caller can record the message and fail in one statement. A null
// `error` drops the message.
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
  // The signature proves at least 8 bytes, and each chunk's end is checked before `at` moves to
  // it, so the unsigned subtractions below cannot wrap.
  if (!PngImage::HasSignature(bytes)) return Fail(error, "not a PNG image");
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
  size_t at = kSignature.size();
  while (true) {
    if (bytes.size() - at < 12) return Fail(error, "the image is truncated");
    std::uint32_t length = ReadBE(data + at);
    // Compares with what is left instead of adding to `at`: with 20 bytes left, a length of 8 just
    // fits and 9 is refused.
    if (length > kChunkLimit || length > bytes.size() - at - 12) return Fail(error, "a chunk runs past the end of the image");
    Chunk chunk;
    chunk.type = std::string_view(reinterpret_cast<const char*>(data + at + 4), 4);
    if (!ValidType(chunk.type)) return Fail(error, "a chunk has an invalid type");
    chunk.data = {data + at + 8, length};
    chunk.begin = at;
    chunk.end = at + 12 + length;
    // The CRC covers type and data but not the length field, hence the start at `at + 4` and the 4
    // extra bytes.
    uLong crc = crc32(0L, data + at + 4, static_cast<uInt>(length + 4));
    if (crc != ReadBE(data + at + 8 + length)) return Fail(error, "chunk " + std::string(chunk.type) + " fails its CRC");
    // A visitor that stops the walk still yields true. One that stops because of a fault must keep
    // the reason itself, as Decode does.
    if (!visit(chunk)) return true;
    if (chunk.type == "IEND") return true;
    at = chunk.end;
  }
}

// Bit 0x20 separates lower from upper case in ASCII, and PNG gives the case of type letters a
// meaning: in tEXt the small t makes the chunk ancillary and the capital E makes it public.
bool IsPrivate(std::string_view type) { return (type[1] & 0x20) != 0; }
bool IsCritical(std::string_view type) { return (type[0] & 0x20) == 0; }

// `type` must have exactly 4 letters, as the CRC range assumes. The CRC is taken from the bytes
// already written, past the length, the same range that WalkChunks checks.
std::vector<std::byte> MakeChunk(std::string_view type, std::span<const std::uint8_t> data) {
  std::vector<std::byte> out;
  out.reserve(data.size() + 12);
  WriteBE(out, static_cast<std::uint32_t>(data.size()));
  for (char c : type) out.push_back(static_cast<std::byte>(c));
  for (std::uint8_t b : data) out.push_back(static_cast<std::byte>(b));
  uLong crc = crc32(0L, reinterpret_cast<const Bytef*>(out.data() + 4), static_cast<uInt>(data.size() + 4));
  WriteBE(out, static_cast<std::uint32_t>(crc));
  return out;
}

std::span<const std::uint8_t> AsBytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

struct Header {
  std::uint32_t width = 0, height = 0;
  int depth = 0, colourType = 0, interlace = 0;
  int channels() const {
    switch (colourType) {
      case 2: return 3;
      case 4: return 2;
      case 6: return 4;
      default: return 1;
    }
  }
  size_t bitsPerPixel() const { return static_cast<size_t>(channels() * depth); }
  // Rounds up, since each row starts on a byte boundary: 10 pixels of 1 bit take (10 + 7) / 8 = 2
  // bytes.
  size_t rowBytes(std::uint32_t w) const { return (static_cast<size_t>(w) * bitsPerPixel() + 7) / 8; }
};

// Depths below 8 pass only for the one-channel types 0 and 3; Sample relies on this when it
// unpacks bits without regard to the channel.
bool ValidDepth(int colourType, int depth) {
  switch (colourType) {
    case 0: return depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16;
    case 3: return depth == 1 || depth == 2 || depth == 4 || depth == 8;
    case 2:
    case 4:
    case 6: return depth == 8 || depth == 16;
    default: return false;
  }
}

// A sub-image of every dx-th column from x0 and every dy-th row from y0. An image without
// interlacing is the single pass {0, 0, 1, 1}, so Decode needs just one loop.
struct Pass {
  std::uint32_t x0, y0, dx, dy;
};
constexpr std::array<Pass, 7> kAdam7 = {{{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4}, {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}}};

// Counts the columns or rows a pass touches. For size 5, start 4, step 8 that is (5 - 4 + 7) / 8 =
// 1; for size 4 it is 0, and the test keeps the subtraction from wrapping.
std::uint32_t PassSize(std::uint32_t size, std::uint32_t start, std::uint32_t step) {
  return size > start ? (size - start + step - 1) / step : 0;
}

// Inflates a zlib stream that must yield exactly `expected` bytes. Output goes through a scratch
// buffer, so the total is checked before each append.
bool Inflate(std::span<const std::uint8_t> compressed, size_t expected, std::vector<std::uint8_t>& out, std::string* error) {
  z_stream stream{};
  if (inflateInit(&stream) != Z_OK) return Fail(error, "cannot start the decompressor");
  out.clear();
  // `expected` follows from the header alone, so at most 1 MiB is reserved up front; the rest
  // grows only as data arrives.
  out.reserve(std::min<size_t>(expected, size_t{1} << 20));
  std::vector<std::uint8_t> scratch(64 * 1024);
  stream.next_in = const_cast<Bytef*>(compressed.data());
  stream.avail_in = static_cast<uInt>(compressed.size());
  int status = Z_OK;
  bool ok = true;
  while (status != Z_STREAM_END) {
    stream.next_out = scratch.data();
    stream.avail_out = static_cast<uInt>(scratch.size());
    status = inflate(&stream, Z_NO_FLUSH);
    // The output buffer is fresh on every turn, so Z_BUF_ERROR, zlib's sign of no progress, means
    // that the input ran out before the stream ended.
    if (status != Z_OK && status != Z_STREAM_END) {
      ok = Fail(error, status == Z_BUF_ERROR ? "the image data is truncated" : "the image data is damaged");
      break;
    }
    size_t produced = scratch.size() - stream.avail_out;
    if (out.size() + produced > expected) {
      ok = Fail(error, "the image data holds more bytes than its size needs");
      break;
    }
    out.insert(out.end(), scratch.begin(), scratch.begin() + static_cast<std::ptrdiff_t>(produced));
  }
  inflateEnd(&stream);
  if (ok && out.size() != expected) ok = Fail(error, "the image data holds fewer bytes than its size needs");
  return ok;
}

// Picks whichever of left (a), above (b) and upper left (c) lies nearest to a + b - c. For 10, 20,
// 12 the estimate is 18, the distances are 8, 2 and 6, and 20 wins. Ties go to a, then b, an order
// the format fixes.
int Paeth(int a, int b, int c) {
  int p = a + b - c;
  int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  if (pa <= pb && pa <= pc) return a;
  return pb <= pc ? b : c;
}

// Restores a filtered row in place. Sums wrap modulo 256, and the loops run left to right because
// `row[i - bpp]` must already be restored. Bytes left of the first pixel count as 0, which is why
// filter 1 starts at `bpp`. `prior` must hold the restored row above, at the same length.
bool Unfilter(std::uint8_t filter, std::span<std::uint8_t> row, std::span<const std::uint8_t> prior, size_t bpp,
              std::string* error) {
  switch (filter) {
    case 0: return true;
    case 1:
      for (size_t i = bpp; i < row.size(); ++i) row[i] = static_cast<std::uint8_t>(row[i] + row[i - bpp]);
      return true;
    case 2:
      for (size_t i = 0; i < row.size(); ++i) row[i] = static_cast<std::uint8_t>(row[i] + prior[i]);
      return true;
    case 3:
      for (size_t i = 0; i < row.size(); ++i) {
        int left = i >= bpp ? row[i - bpp] : 0;
        row[i] = static_cast<std::uint8_t>(row[i] + ((left + prior[i]) >> 1));
      }
      return true;
    case 4:
      for (size_t i = 0; i < row.size(); ++i) {
        int left = i >= bpp ? row[i - bpp] : 0;
        int upLeft = i >= bpp ? prior[i - bpp] : 0;
        row[i] = static_cast<std::uint8_t>(row[i] + Paeth(left, prior[i], upLeft));
      }
      return true;
    default:
      return Fail(error, "a row has an unknown filter " + std::to_string(filter));
  }
}

// The sample of `channel` of pixel `x` in an unfiltered row, at the image's bit depth.
std::uint32_t Sample(std::span<const std::uint8_t> row, const Header& header, std::uint32_t x, int channel) {
  const int depth = header.depth;
  if (depth == 16) {
    size_t at = (static_cast<size_t>(x) * header.channels() + channel) * 2;
    return (std::uint32_t{row[at]} << 8) | row[at + 1];
  }
  if (depth == 8) return row[static_cast<size_t>(x) * header.channels() + channel];
  // Pixels are packed from the high bit down: at depth 2, pixel 5 starts at bit 10, so it lies in
  // byte 1 with shift 8 - 2 - 2 = 4.
  size_t bit = static_cast<size_t>(x) * depth;
  int shift = 8 - depth - static_cast<int>(bit % 8);
  return (row[bit / 8] >> shift) & ((1u << depth) - 1);
}

// 16-bit samples keep their high byte; small depths are stretched so that their largest value
// becomes 255: at depth 2, a sample of 2 gives 2 * 255 / 3 = 170.
std::uint8_t To8(std::uint32_t sample, int depth) {
  if (depth == 16) return static_cast<std::uint8_t>(sample >> 8);
  if (depth == 8) return static_cast<std::uint8_t>(sample);
  return static_cast<std::uint8_t>(sample * 255 / ((1u << depth) - 1));
}

}  // namespace

bool PngImage::HasSignature(std::span<const std::byte> bytes) {
  return bytes.size() >= kSignature.size() && std::memcmp(bytes.data(), kSignature.data(), kSignature.size()) == 0;
}

std::optional<PngImage> PngImage::Decode(std::span<const std::byte> bytes, std::string* error) {
  Header header;
  bool sawHeader = false, sawEnd = false, sawData = false, dataEnded = false;
  std::vector<std::uint8_t> palette;  // RGB triples
  std::vector<std::uint8_t> paletteAlpha;
  std::optional<std::array<std::uint32_t, 3>> transparent;  // grey or RGB key colour
  std::vector<std::uint8_t> compressed;
  PngImage image;
  // Holds a refusal made inside the visitor, because WalkChunks returns true when the visitor
  // stops it.
  std::string fault;
  auto refuse = [&](std::string message) {
    fault = std::move(message);
    return false;
  };
  bool walked = WalkChunks(bytes, [&](const Chunk& chunk) {
    if (!sawHeader) {
      if (chunk.type != "IHDR" || chunk.data.size() != 13) return refuse("the image does not begin with its header");
      sawHeader = true;
      const auto* d = chunk.data.data();
      header.width = ReadBE(d);
      header.height = ReadBE(d + 4);
      header.depth = d[8];
      header.colourType = d[9];
      header.interlace = d[12];
      // Checked before any buffer is sized from these values. The product is taken in 64 bits,
      // where two 32-bit sides cannot overflow.
      if (header.width == 0 || header.height == 0 || header.width > MaxSide || header.height > MaxSide ||
          std::uint64_t{header.width} * header.height > MaxPixels) {
        return refuse("the image size " + std::to_string(header.width) + "x" + std::to_string(header.height) +
                      " is empty or too large");
      }
      if (!ValidDepth(header.colourType, header.depth)) return refuse("the image has an invalid colour type or bit depth");
      if (d[10] != 0 || d[11] != 0 || header.interlace > 1) return refuse("the image uses an unknown compression, filter or interlace method");
      return true;
    }
    if (chunk.type == "IHDR") return refuse("the image has two headers");
    // IDAT chunks must be consecutive: once another type follows the data, a later IDAT is
    // refused.
    if (sawData && chunk.type != "IDAT") dataEnded = true;
    if (chunk.type == "PLTE") {
      if (sawData) return refuse("the palette follows the image data");
      if (chunk.data.empty() || chunk.data.size() % 3 != 0 || chunk.data.size() > 3 * 256) return refuse("the palette is malformed");
      palette.assign(chunk.data.begin(), chunk.data.end());
    } else if (chunk.type == "tRNS") {
      // For palette images the chunk lists one alpha per entry and may be shorter than the
      // palette; entries past its end are opaque. For grey and RGB it names a single key colour,
      // and for types with their own alpha it is refused.
      if (header.colourType == 3) {
        paletteAlpha.assign(chunk.data.begin(), chunk.data.end());
        if (paletteAlpha.size() > 256) return refuse("the transparency chunk is malformed");
      } else if (header.colourType == 0 && chunk.data.size() == 2) {
        transparent = std::array<std::uint32_t, 3>{(std::uint32_t{chunk.data[0]} << 8) | chunk.data[1], 0, 0};
      } else if (header.colourType == 2 && chunk.data.size() == 6) {
        std::array<std::uint32_t, 3> key{};
        for (int i = 0; i < 3; ++i) key[i] = (std::uint32_t{chunk.data[2 * i]} << 8) | chunk.data[2 * i + 1];
        transparent = key;
      } else {
        return refuse("the transparency chunk is malformed");
      }
    } else if (chunk.type == "IDAT") {
      if (dataEnded) return refuse("the image data is split by other chunks");
      sawData = true;
      // The zlib stream may be cut between IDAT chunks at any byte, so the pieces are joined
      // before inflating.
      compressed.insert(compressed.end(), chunk.data.begin(), chunk.data.end());
    } else if (chunk.type == "IEND") {
      sawEnd = true;
    } else if (IsCritical(chunk.type)) {
      // An unknown critical chunk may change how the image must be read, so it cannot be skipped.
      // Public ancillary chunks not handled above are dropped, and private ones are kept for
      // Encode.
      return refuse("the image needs an unknown chunk " + std::string(chunk.type));
    } else if (IsPrivate(chunk.type)) {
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
  if (!sawData) {
    Fail(error, "the image has no data");
    return std::nullopt;
  }
  if (header.colourType == 3 && palette.empty()) {
    Fail(error, "the image has no palette");
    return std::nullopt;
  }

  std::vector<Pass> passes;
  if (header.interlace == 0) {
    passes.push_back({0, 0, 1, 1});
  } else {
    passes.assign(kAdam7.begin(), kAdam7.end());
  }
  // Each row is a filter byte plus its packed samples: a plain 10x3 image at 1 bit needs 3 * (1 +
  // 2) = 9 bytes. The pixel loop walks `raw` without bounds checks, so both loops must compute
  // sizes and skip empty passes alike.
  size_t expected = 0;
  for (const Pass& pass : passes) {
    std::uint32_t w = PassSize(header.width, pass.x0, pass.dx), h = PassSize(header.height, pass.y0, pass.dy);
    if (w > 0 && h > 0) expected += static_cast<size_t>(h) * (1 + header.rowBytes(w));
  }
  std::vector<std::uint8_t> raw;
  if (!Inflate(compressed, expected, raw, error)) return std::nullopt;

  image.width = header.width;
  image.height = header.height;
  image.pixels.assign(static_cast<size_t>(header.width) * header.height, Color32{0, 0, 0, 0});
  // Filters look back by one pixel in whole bytes, and by at least 1: 16-bit RGBA gives 8, while
  // 1-bit grey gives 0 and is raised to 1.
  const size_t filterBpp = std::max<size_t>(1, header.bitsPerPixel() / 8);
  const size_t paletteCount = palette.size() / 3;
  size_t at = 0;
  for (const Pass& pass : passes) {
    std::uint32_t w = PassSize(header.width, pass.x0, pass.dx), h = PassSize(header.height, pass.y0, pass.dy);
    if (w == 0 || h == 0) continue;
    size_t rowBytes = header.rowBytes(w);
    // Every pass starts against a row of zeros, as its rows have their own width and are filtered
    // apart from the other passes.
    std::vector<std::uint8_t> prior(rowBytes, 0);
    for (std::uint32_t y = 0; y < h; ++y) {
      std::uint8_t filter = raw[at];
      std::span<std::uint8_t> row(raw.data() + at + 1, rowBytes);
      at += 1 + rowBytes;
      if (!Unfilter(filter, row, prior, filterBpp, error)) return std::nullopt;
      for (std::uint32_t x = 0; x < w; ++x) {
        // Spreads the pass over the full image: with pass {4, 0, 8, 8}, x = 1 lands in column 4 +
        // 8 = 12.
        auto* pixel = reinterpret_cast<std::uint8_t*>(
            &image.pixels[(static_cast<size_t>(pass.y0) + y * pass.dy) * header.width + pass.x0 + x * pass.dx]);
        switch (header.colourType) {
          case 0: {
            std::uint32_t grey = Sample(row, header, x, 0);
            pixel[0] = pixel[1] = pixel[2] = To8(grey, header.depth);
            // The key is compared at the original depth: at 16 bits, 0x1234 and 0x1235 both become
            // 0x12, yet only the exact key turns transparent.
            pixel[3] = transparent && (*transparent)[0] == grey ? 0 : 255;
            break;
          }
          case 2: {
            std::array<std::uint32_t, 3> rgb{Sample(row, header, x, 0), Sample(row, header, x, 1), Sample(row, header, x, 2)};
            for (int c = 0; c < 3; ++c) pixel[c] = To8(rgb[c], header.depth);
            pixel[3] = transparent && *transparent == rgb ? 0 : 255;
            break;
          }
          case 3: {
            std::uint32_t index = Sample(row, header, x, 0);
            // A palette may have fewer entries than the depth can name: 4 bits reach 15 even when
            // only 10 colours exist.
            if (index >= paletteCount) {
              Fail(error, "a pixel names colour " + std::to_string(index) + " beyond the palette");
              return std::nullopt;
            }
            std::memcpy(pixel, &palette[index * 3], 3);
            pixel[3] = index < paletteAlpha.size() ? paletteAlpha[index] : 255;
            break;
          }
          case 4:
            pixel[0] = pixel[1] = pixel[2] = To8(Sample(row, header, x, 0), header.depth);
            pixel[3] = To8(Sample(row, header, x, 1), header.depth);
            break;
          default:
            for (int c = 0; c < 4; ++c) pixel[c] = To8(Sample(row, header, x, c), header.depth);
            break;
        }
      }
      prior.assign(row.begin(), row.end());
    }
  }
  return image;
}

// Writes 8-bit RGBA without interlacing, whatever the source was. `pixels` must hold width *
// height entries, top row first, since libpng is given pointers straight into it.
std::vector<std::byte> PngImage::Encode() const {
  std::vector<std::byte> out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    throw std::bad_alloc();
  }
  // The chunk records live outside the jump's reach: nothing with a destructor is made after setjmp.
  std::vector<png_unknown_chunk> chunks(privateChunks.size());
  for (size_t i = 0; i < privateChunks.size(); ++i) {
    const auto& [type, data] = privateChunks[i];
    std::memcpy(chunks[i].name, type.data(), std::min<size_t>(4, type.size()));
    chunks[i].name[4] = 0;
    chunks[i].data = reinterpret_cast<png_bytep>(const_cast<char*>(data.data()));
    chunks[i].size = data.size();
    chunks[i].location = PNG_HAVE_IHDR;
  }
  std::vector<png_bytep> rows(height);
  auto* bytes = reinterpret_cast<png_bytep>(const_cast<Color32*>(pixels.data()));
  for (std::uint32_t y = 0; y < height; ++y) rows[y] = bytes + static_cast<size_t>(y) * width * 4;
  bool failed = false;
  // setjmp returns 0 at first, so the writing branch runs; an error inside libpng jumps back here
  // with a non-zero value.
  if (setjmp(png_jmpbuf(png))) {
    failed = true;
  } else {
    png_set_write_fn(png, &out, AppendPng, nullptr);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (!chunks.empty()) {
      // Without this, libpng leaves out unknown chunks whose type does not mark them safe to copy.
      png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_ALWAYS, nullptr, 0);
      png_set_unknown_chunks(png, info, chunks.data(), static_cast<int>(chunks.size()));
    }
    png_set_rows(png, info, rows.data());
    png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
  }
  // Runs on both paths and before the throw, so the libpng structures are freed either way.
  png_destroy_write_struct(&png, &info);
  // Writing to memory fails only when memory runs out.
  if (failed) throw std::bad_alloc();
  return out;
}

// Returns a copy with one `type` chunk placed right after the header; existing chunks of that type
// are left out. Bytes after IEND are not copied, as the walk ends there.
std::optional<std::vector<std::byte>> PngImage::WithChunk(std::span<const std::byte> png, std::string_view type,
                                                          std::string_view data, std::string* error) {
  std::vector<std::byte> out(png.begin(), png.begin() + static_cast<std::ptrdiff_t>(std::min(png.size(), kSignature.size())));
  bool inserted = false;
  bool walked = WalkChunks(png, [&](const Chunk& chunk) {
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

// Stops at the first match, so damage further on goes unnoticed, while damage before it ends the
// search with nothing. A chunk without data gives an empty string, not null.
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
