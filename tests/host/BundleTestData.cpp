/*
 * Builds the byte-level test data by hand: stored ZIP archives, bundle indexes and PNG images in
 * many colour types and depths. Png encodes the values Samples computes for each pixel, and Pixel
 * turns those same values into the colour a decoder should produce, so image and expectation come
 * from one formula. Compression is avoided by using stored deflate blocks, with the checksums
 * computed here. The functions keep no state between calls.
 */
#include "BundleTestData.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <tuple>

#include <nlohmann/json.hpp>

namespace BundleTestData {
namespace {

void Put16(std::vector<std::uint8_t>& out, std::uint32_t v) {
  out.push_back(v & 0xFF);
  out.push_back((v >> 8) & 0xFF);
}
void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}
// PNG integers and the zlib checksum are big-endian, unlike the ZIP fields above.
void PutBE32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back((v >> shift) & 0xFF);
}

// Makes a valid zlib stream without compressing: a two-byte header, stored blocks and the Adler-32
// checksum. A stored block holds at most 65535 bytes, so 70000 bytes become one block of 65535 and
// a final one of 4465.
std::vector<std::uint8_t> ZlibStored(const std::vector<std::uint8_t>& data) {
  std::vector<std::uint8_t> out{0x78, 0x01};
  size_t at = 0;
  // The body runs at least once, so empty input still yields the final block a deflate stream must
  // have.
  do {
    size_t n = std::min<size_t>(65535, data.size() - at);
    out.push_back(at + n == data.size() ? 1 : 0);
    Put16(out, static_cast<std::uint32_t>(n));
    Put16(out, static_cast<std::uint32_t>(~n & 0xFFFF));
    out.insert(out.end(), data.begin() + static_cast<std::ptrdiff_t>(at), data.begin() + static_cast<std::ptrdiff_t>(at + n));
    at += n;
  } while (at < data.size());
  // Adler-32 sums the uncompressed bytes; a lone byte 1 gives a = 2 and b = 2, written as 00 02 00
  // 02.
  std::uint32_t a = 1, b = 0;
  for (std::uint8_t byte : data) {
    a = (a + byte) % 65521;
    b = (b + a) % 65521;
  }
  PutBE32(out, (b << 16) | a);
  return out;
}

// The CRC covers the type and the data but not the length, so those two are joined in body first.
void Chunk(std::vector<std::uint8_t>& png, const std::string& type, const std::vector<std::uint8_t>& data) {
  PutBE32(png, static_cast<std::uint32_t>(data.size()));
  std::vector<std::uint8_t> body(type.begin(), type.end());
  body.insert(body.end(), data.begin(), data.end());
  png.insert(png.end(), body.begin(), body.end());
  PutBE32(png, Crc32(body.data(), body.size()));
}

int Channels(int colourType) { return colourType == 2 ? 3 : colourType == 4 ? 2 : colourType == 6 ? 4 : 1; }

size_t PaletteSize(const PngSpec& spec) { return std::min<size_t>(256, size_t{1} << spec.depth); }

// The products wrap at 256, so entry 3 has green 270 - 256 = 14. Only the first three entries are
// translucent or may be, with alpha 255, 195 and 135, which matches the three values Png writes to
// tRNS.
Host::Color32 PaletteColour(size_t i) {
  return {static_cast<unsigned char>(i * 50), static_cast<unsigned char>(i * 90), static_cast<unsigned char>(i * 20),
          static_cast<unsigned char>(i < 3 ? 255 - i * 60 : 255)};
}

// The raw sample values of a pixel at the image's depth.
std::vector<std::uint32_t> Samples(const PngSpec& spec, std::uint32_t x, std::uint32_t y) {
  const std::uint32_t levels = spec.depth >= 8 ? 256 : (1u << spec.depth);
  // Multiplying by 257 repeats the byte, 0xAB becoming 0xABAB, so taking the high byte in Pixel
  // gives the 8-bit value back exactly.
  auto scale = [&](std::uint32_t v8) { return spec.depth == 16 ? v8 * 257 : v8; };
  switch (spec.colourType) {
    case 3:
      return {static_cast<std::uint32_t>((x + y * 3) % PaletteSize(spec))};
    case 0:
    case 4: {
      std::uint32_t grey = spec.depth < 8 ? (x + 2 * y) % levels : ((x * 37 + y * 91) & 255);
      if (spec.colourType == 0) return {spec.depth < 8 ? grey : scale(grey)};
      return {scale(grey), scale((x * 53 + y * 17) & 255)};
    }
    default: {
      std::vector<std::uint32_t> rgb{scale((x * 40 + y * 7) & 255), scale((y * 60 + x) & 255), scale((x * y * 13) & 255)};
      // The subtraction may wrap below zero, but the mask keeps the result in range: x = 13, y = 0
      // gives -5, which becomes 251.
      if (spec.colourType == 6) rgb.push_back(scale((255 - x * 20 - y * 10) & 255));
      return rgb;
    }
  }
}

// Picks the neighbour closest to a + b - c, with ties going to a, then b, as the PNG filter
// requires. For a = 10, b = 20, c = 15 the estimate is 15, so c is returned.
int Paeth(int a, int b, int c) {
  int p = a + b - c;
  int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  if (pa <= pb && pa <= pc) return a;
  return pb <= pc ? b : c;
}

}  // namespace

// Complementing on entry and exit lets a finished CRC be passed back in to continue over further
// bytes; starting from 0 gives the usual CRC-32.
std::uint32_t Crc32(const std::uint8_t* data, size_t size, std::uint32_t crc) {
  crc = ~crc;
  for (size_t i = 0; i < size; ++i) {
    crc ^= data[i];
    // The subtraction yields all ones when the low bit is set and zero otherwise, applying the
    // polynomial without a branch.
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
  }
  return ~crc;
}

// Stores each entry uncompressed, so both size fields are equal. As the directory needs each local
// header's offset, its entries are gathered alongside and appended once all data is written.
std::vector<std::uint8_t> Zip(const std::vector<std::pair<std::string, std::string>>& entries) {
  std::vector<std::uint8_t> out, directory;
  for (const auto& entry : entries) {
    // Named references rather than structured bindings, which not every compiler lets a lambda capture.
    const std::string& name = entry.first;
    const std::string& data = entry.second;
    const std::uint32_t crc = Crc32(reinterpret_cast<const std::uint8_t*>(data.data()), data.size());
    const auto offset = static_cast<std::uint32_t>(out.size());
    auto header = [&](std::vector<std::uint8_t>& to, bool central) {
      Put32(to, central ? 0x02014b50 : 0x04034b50);
      if (central) Put16(to, 20);
      Put16(to, 20);
      Put16(to, 0);       // flags
      Put16(to, 0);       // stored
      Put16(to, 0);       // time
      Put16(to, 0x0021);  // 1980-01-01
      Put32(to, crc);
      Put32(to, static_cast<std::uint32_t>(data.size()));
      Put32(to, static_cast<std::uint32_t>(data.size()));
      Put16(to, static_cast<std::uint32_t>(name.size()));
      Put16(to, 0);
      if (central) {
        Put16(to, 0);
        Put16(to, 0);
        Put16(to, 0);
        Put32(to, 0);
        Put32(to, offset);
      }
      to.insert(to.end(), name.begin(), name.end());
    };
    header(out, false);
    out.insert(out.end(), data.begin(), data.end());
    header(directory, true);
  }
  const auto directoryOffset = static_cast<std::uint32_t>(out.size());
  out.insert(out.end(), directory.begin(), directory.end());
  Put32(out, 0x06054b50);
  Put16(out, 0);
  Put16(out, 0);
  Put16(out, static_cast<std::uint32_t>(entries.size()));
  Put16(out, static_cast<std::uint32_t>(entries.size()));
  Put32(out, static_cast<std::uint32_t>(directory.size()));
  Put32(out, directoryOffset);
  Put16(out, 0);
  return out;
}

// Puts zero bytes in front without adjusting the archive's offsets, so a reader has to count them
// from the end of the prefix.
std::vector<std::uint8_t> WithReserved(const std::vector<std::uint8_t>& archive, size_t reserved) {
  std::vector<std::uint8_t> out(reserved, 0);
  out.insert(out.end(), archive.begin(), archive.end());
  return out;
}

std::string Index(const std::string& name, const std::vector<std::tuple<std::string, std::string, size_t>>& assets) {
  // Starting from an array keeps an empty asset list as [] in the output, where a default value
  // would be null.
  nlohmann::json list = nlohmann::json::array();
  for (const auto& [asset, type, size] : assets) list.push_back({{"name", asset}, {"type", type}, {"size", size}});
  return nlohmann::json{{"format", 1}, {"name", name}, {"assets", list}}.dump();
}

Host::Color32 Pixel(const PngSpec& spec, std::uint32_t x, std::uint32_t y) {
  std::vector<std::uint32_t> s = Samples(spec, x, y);
  auto to8 = [&](std::uint32_t v) {
    if (spec.depth == 16) return static_cast<unsigned char>(v >> 8);
    // Stretches the sample range to 0..255: at depth 2 the value 1 becomes 255 / 3 = 85 and 3
    // becomes 255.
    if (spec.depth < 8) return static_cast<unsigned char>(v * 255 / ((1u << spec.depth) - 1));
    return static_cast<unsigned char>(v);
  };
  switch (spec.colourType) {
    case 3: return PaletteColour(s[0]);
    case 0: return {to8(s[0]), to8(s[0]), to8(s[0]), 255};
    case 4: return {to8(s[0]), to8(s[0]), to8(s[0]), to8(s[1])};
    case 2: return {to8(s[0]), to8(s[1]), to8(s[2]), 255};
    default: return {to8(s[0]), to8(s[1]), to8(s[2]), to8(s[3])};
  }
}

// Lays out samples pass by pass, filters each row, wraps the result in a zlib stream and writes
// the chunks in the order IHDR, the extra chunks, palette data, image data, IEND.
std::vector<std::byte> Png(const PngSpec& spec) {
  struct Pass {
    std::uint32_t x0, y0, dx, dy;
  };
  std::vector<Pass> passes{{0, 0, 1, 1}};
  // The seven Adam7 passes, each given as its first pixel and its steps; without interlacing a
  // single pass visits every pixel.
  if (spec.interlaced) passes = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4}, {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
  const int bits = Channels(spec.colourType) * spec.depth;
  // Filters look back one whole pixel, but at least one byte when several pixels share a byte.
  const size_t bpp = std::max(1, bits / 8);
  std::vector<std::uint8_t> raw;
  for (const Pass& pass : passes) {
    // Rounds up the number of columns the pass touches: width 5 with start 2 and step 4 gives (3 +
    // 3) / 4 = 1. The comparison keeps the unsigned subtraction from wrapping on narrow images.
    std::uint32_t w = spec.width > pass.x0 ? (spec.width - pass.x0 + pass.dx - 1) / pass.dx : 0;
    std::uint32_t h = spec.height > pass.y0 ? (spec.height - pass.y0 + pass.dy - 1) / pass.dy : 0;
    // An empty pass adds nothing to the stream, not even filter bytes.
    if (w == 0 || h == 0) continue;
    const size_t rowBytes = (static_cast<size_t>(w) * bits + 7) / 8;
    // Each pass is filtered as an image of its own, so its first row sees a row of zeros above.
    std::vector<std::uint8_t> prior(rowBytes, 0);
    for (std::uint32_t r = 0; r < h; ++r) {
      std::vector<std::uint8_t> row(rowBytes, 0);
      size_t bit = 0;
      for (std::uint32_t i = 0; i < w; ++i) {
        for (std::uint32_t sample : Samples(spec, pass.x0 + i * pass.dx, pass.y0 + r * pass.dy)) {
          if (spec.depth == 16) {
            row[bit / 8] = static_cast<std::uint8_t>(sample >> 8);
            row[bit / 8 + 1] = static_cast<std::uint8_t>(sample);
          } else {
            // Samples fill a byte from the high end: at depth 2 the second sample is shifted by 8
            // - 2 - 2 = 4.
            row[bit / 8] |= static_cast<std::uint8_t>(sample << (8 - spec.depth - bit % 8));
          }
          bit += static_cast<size_t>(spec.depth);
        }
      }
      // Cycling through the five filter types means a pass of five or more rows exercises them
      // all.
      const std::uint8_t filter = static_cast<std::uint8_t>(r % 5);
      raw.push_back(filter);
      for (size_t i = 0; i < rowBytes; ++i) {
        int left = i >= bpp ? row[i - bpp] : 0, up = prior[i], upLeft = i >= bpp ? prior[i - bpp] : 0;
        // Prediction uses the unfiltered neighbours, which a decoder will have rebuilt by then.
        // The difference wraps modulo 256, so 5 - 10 is stored as 251.
        int predicted = filter == 1 ? left : filter == 2 ? up : filter == 3 ? (left + up) / 2 : filter == 4 ? Paeth(left, up, upLeft) : 0;
        raw.push_back(static_cast<std::uint8_t>(row[i] - predicted));
      }
      prior = row;
    }
  }
  std::vector<std::uint8_t> png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<std::uint8_t> header;
  PutBE32(header, spec.width);
  PutBE32(header, spec.height);
  header.insert(header.end(), {static_cast<std::uint8_t>(spec.depth), static_cast<std::uint8_t>(spec.colourType), 0, 0,
                               static_cast<std::uint8_t>(spec.interlaced ? 1 : 0)});
  Chunk(png, "IHDR", header);
  for (const auto& [type, data] : spec.chunks) Chunk(png, type, std::vector<std::uint8_t>(data.begin(), data.end()));
  if (spec.colourType == 3) {
    std::vector<std::uint8_t> palette, alpha;
    for (size_t i = 0; i < PaletteSize(spec); ++i) {
      Host::Color32 c = PaletteColour(i);
      palette.insert(palette.end(), {c.r, c.g, c.b});
      // tRNS may be shorter than the palette; entries past its end count as opaque, which agrees
      // with the 255 from PaletteColour.
      if (i < 3) alpha.push_back(c.a);
    }
    Chunk(png, "PLTE", palette);
    Chunk(png, "tRNS", alpha);
  }
  // The image data split over two chunks, as encoders may write it.
  std::vector<std::uint8_t> data = ZlibStored(raw);
  // The cut may fall anywhere, since a decoder joins the IDAT chunks into one stream before
  // inflating.
  size_t half = data.size() / 2;
  Chunk(png, "IDAT", std::vector<std::uint8_t>(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(half)));
  Chunk(png, "IDAT", std::vector<std::uint8_t>(data.begin() + static_cast<std::ptrdiff_t>(half), data.end()));
  Chunk(png, "IEND", {});
  std::vector<std::byte> out(png.size());
  std::memcpy(out.data(), png.data(), png.size());
  return out;
}

std::vector<std::byte> Bytes(const std::string& text) {
  std::vector<std::byte> out(text.size());
  std::memcpy(out.data(), text.data(), text.size());
  return out;
}

std::string Text(const std::vector<std::byte>& bytes) {
  return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

}  // namespace BundleTestData
