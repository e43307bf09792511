/*
 * Keeps a file's bytes unchanged and drops a UTF-8 byte-order mark only from the view text()
 * returns, which points into the asset and must not outlive it.
 */
#include "host/assets/TextAsset.h"

#include <utility>

namespace Host {

TextAsset::TextAsset(std::string name, std::string bytes) : Object(std::move(name)), _bytes(std::move(bytes)) {}

TextAsset::TextAsset(std::string name, std::span<const std::byte> bytes)
    : Object(std::move(name)), _bytes(reinterpret_cast<const char*>(bytes.data()), bytes.size()) {}

std::string_view TextAsset::text() const {
  std::string_view view(_bytes);
  if (view.starts_with("\xEF\xBB\xBF")) view.remove_prefix(3);
  return view;
}

}  // namespace Host
