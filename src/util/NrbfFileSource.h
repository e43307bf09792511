#pragma once
// A document file read ahead as the stream binder (util/NrbfStreamBinder.h) asks for its bytes, into
// an address range reserved for the whole file, and given back to the system behind the parser: a
// large file list never has to be resident beside its records.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "util/FileStream.h"
#include "util/NrbfStreamBinder.h"

namespace DarozEzud {

class NrbfFileSource final : public NrbfStreaming::ByteSource {
 public:
  // Opens the file for reading, shared for reading; raises as FileStream does.
  explicit NrbfFileSource(const std::string& path);
  ~NrbfFileSource() override;
  NrbfFileSource(const NrbfFileSource&) = delete;
  NrbfFileSource& operator=(const NrbfFileSource&) = delete;

  // The bytes read so far, from the start of the file.
  std::span<const std::uint8_t> Start() const { return {_data, 0}; }
  // The file's size when it was opened: the document's size.
  std::size_t Size() const { return _size; }

  bool Fill(const std::uint8_t* pos, std::size_t count, const std::uint8_t*& end) override;
  void Release(const std::uint8_t* pos) override;

 private:
  FileStream _stream;
  std::uint8_t* _data = nullptr;
  std::size_t _size = 0;
  std::size_t _filled = 0;
  std::size_t _released = 0;
};

}  // namespace DarozEzud
