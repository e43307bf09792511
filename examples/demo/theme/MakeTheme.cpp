// dz-demo-theme OUT.wav: writes the example's theme music, a 40-second tune of plucked notes (16-bit mono
// PCM at 22050 Hz). The same bytes every time, so a package built twice downloads nothing new.
#include <array>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <numbers>
#include <vector>

namespace {

constexpr int kRate = 22050;
constexpr double kNoteSeconds = 0.25;
constexpr int kNotes = 160;

void Put16(std::ofstream& out, std::uint16_t value) {
  const char bytes[2] = {static_cast<char>(value & 0xff), static_cast<char>(value >> 8)};
  out.write(bytes, 2);
}

void Put32(std::ofstream& out, std::uint32_t value) {
  Put16(out, static_cast<std::uint16_t>(value & 0xffff));
  Put16(out, static_cast<std::uint16_t>(value >> 16));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: dz-demo-theme OUT.wav\n";
    return 2;
  }
  // A pentatonic phrase over two octaves, walked in a fixed pattern.
  const std::array<double, 10> scale{261.63, 293.66, 329.63, 392.00, 440.00, 523.25, 587.33, 659.25, 783.99, 880.00};
  const std::array<int, 16> pattern{0, 2, 4, 7, 5, 4, 2, 4, 3, 5, 7, 9, 8, 7, 5, 2};
  const int perNote = static_cast<int>(kNoteSeconds * kRate);
  std::vector<std::int16_t> samples;
  samples.reserve(static_cast<std::size_t>(perNote) * kNotes);
  for (int note = 0; note < kNotes; ++note) {
    const double frequency = scale[static_cast<std::size_t>((pattern[note % pattern.size()] + note / 32) % scale.size())];
    for (int i = 0; i < perNote; ++i) {
      const double t = static_cast<double>(i) / kRate;
      const double envelope = std::exp(-6.0 * t);
      const double wave = std::sin(2 * std::numbers::pi * frequency * t) + 0.3 * std::sin(4 * std::numbers::pi * frequency * t);
      samples.push_back(static_cast<std::int16_t>(std::lround(9000.0 * envelope * wave)));
    }
  }
  std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
  const auto dataBytes = static_cast<std::uint32_t>(samples.size() * 2);
  out.write("RIFF", 4);
  Put32(out, 36 + dataBytes);
  out.write("WAVEfmt ", 8);
  Put32(out, 16);
  Put16(out, 1);  // integer PCM
  Put16(out, 1);  // mono
  Put32(out, kRate);
  Put32(out, kRate * 2);
  Put16(out, 2);
  Put16(out, 16);
  out.write("data", 4);
  Put32(out, dataBytes);
  for (const std::int16_t sample : samples) Put16(out, static_cast<std::uint16_t>(sample));
  out.close();
  if (!out) {
    std::cerr << "dz-demo-theme: cannot write " << argv[1] << "\n";
    return 1;
  }
  return 0;
}
