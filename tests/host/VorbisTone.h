/*
 * Feeds a generated mono sine through libvorbis in chunks and collects the resulting Ogg pages in
 * a string. Samples become analysis blocks, blocks become packets, and packets fill pages that are
 * appended as header plus body. The three header packets go out first, and the loop runs until the
 * page marked as the stream's last is written.
 */
#pragma once
// An Ogg Vorbis file of a 440 Hz tone at half of full scale, made with the reference encoder, for the
// tests that import and play encoded sound.
#include <vorbis/vorbisenc.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <string>

namespace VorbisTone {

inline std::string Make(double seconds, int rate = 22050) {
  vorbis_info info;
  vorbis_info_init(&info);
  vorbis_encode_init_vbr(&info, 1, rate, 0.3f);
  vorbis_comment comment;
  vorbis_comment_init(&comment);
  vorbis_dsp_state dsp;
  vorbis_analysis_init(&dsp, &info);
  vorbis_block block;
  vorbis_block_init(&dsp, &block);
  ogg_stream_state stream;
  ogg_stream_init(&stream, 7);
  std::string out;
  ogg_page page;
  auto write = [&out](const ogg_page& p) {
    out.append(reinterpret_cast<const char*>(p.header), static_cast<size_t>(p.header_len));
    out.append(reinterpret_cast<const char*>(p.body), static_cast<size_t>(p.body_len));
  };
  ogg_packet header, commentHeader, codeHeader;
  vorbis_analysis_headerout(&dsp, &comment, &header, &commentHeader, &codeHeader);
  ogg_stream_packetin(&stream, &header);
  ogg_stream_packetin(&stream, &commentHeader);
  ogg_stream_packetin(&stream, &codeHeader);
  while (ogg_stream_flush(&stream, &page) != 0) write(page);
  const long total = static_cast<long>(seconds * rate);
  long done = 0;
  ogg_packet packet;
  bool ended = false;
  while (!ended) {
    // Half a second at 22050 Hz is 11025 samples: ten chunks of 1024, one of 785, then a count of
    // 0.
    const long count = std::min<long>(1024, total - done);
    if (count > 0) {
      float** buffer = vorbis_analysis_buffer(&dsp, static_cast<int>(count));
      for (long i = 0; i < count; ++i) {
        // The phase uses done + i, so the sine runs on unbroken across chunks.
        buffer[0][i] = 0.5f * static_cast<float>(std::sin(2 * std::numbers::pi * 440 * static_cast<double>(done + i) / rate));
      }
      done += count;
    }
    // Writing 0 samples tells the encoder that the input has ended; without it no last page would
    // come and the loop would not finish.
    vorbis_analysis_wrote(&dsp, static_cast<int>(std::max<long>(0, count)));
    while (vorbis_analysis_blockout(&dsp, &block) == 1) {
      vorbis_analysis(&block, nullptr);
      vorbis_bitrate_addblock(&block);
      while (vorbis_bitrate_flushpacket(&dsp, &packet)) {
        ogg_stream_packetin(&stream, &packet);
        while (ogg_stream_pageout(&stream, &page) != 0) {
          write(page);
          if (ogg_page_eos(&page)) ended = true;
        }
      }
    }
  }
  ogg_stream_clear(&stream);
  // The block is cleared before the encoder state it belongs to, and the info that state refers to
  // goes last.
  vorbis_block_clear(&block);
  vorbis_dsp_clear(&dsp);
  vorbis_comment_clear(&comment);
  vorbis_info_clear(&info);
  return out;
}

}  // namespace VorbisTone
