#pragma once
// A document file read piece by piece as the stream binder (util/NrbfStreamBinder.h) asks for its
// bytes, through one small buffer: a large file list never has to be resident beside its records.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "util/FileStream.h"
#include "util/NrbfStreamBinder.h"

namespace DarozEzud {

class NrbfFileSource final : public NrbfStreaming::ByteSource {
 public:
  // Opens the file for reading, shared for reading; raises as FileStream does.
  explicit NrbfFileSource(const std::string& path);

  // Nothing is read before the parser asks.
  std::span<const std::uint8_t> Start() const { return {}; }
  // The file's size when it was opened: the document's size.
  std::size_t Size() const { return _size; }

  bool Fill(const std::uint8_t*& pos, std::size_t count, const std::uint8_t*& end) override;

 private:
  FileStream _stream;
  std::size_t _size = 0;
  std::size_t _read = 0;
  std::vector<std::uint8_t> _buffer;
};

}  // namespace DarozEzud
