#pragma once
// An asset holding a file's raw bytes, readable as text: configuration files, tables, binary blobs.
#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "host/scene/Object.h"

namespace Host {

class TextAsset : public Object {
 public:
  TextAsset(std::string name, std::string bytes);
  TextAsset(std::string name, std::span<const std::byte> bytes);

  // The bytes exactly as stored.
  std::span<const std::byte> bytes() const {
    return {reinterpret_cast<const std::byte*>(_bytes.data()), _bytes.size()};
  }
  // The bytes as UTF-8 text, without a leading byte-order mark.
  std::string_view text() const;
  size_t dataSize() const { return _bytes.size(); }

 private:
  std::string _bytes;
};

}  // namespace Host
