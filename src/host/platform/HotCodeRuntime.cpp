#include "host/platform/HotCodeRuntime.h"

#include <dlfcn.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace Host {

namespace {

std::atomic<std::size_t> metadataImages{0};

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::string_view Trim(std::string_view text) {
  while (!text.empty() && IsSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsSpace(text.back())) text.remove_suffix(1);
  return text;
}

std::string DottedName(std::string_view written) {
  std::string_view name = Trim(written);
  if (name.starts_with("::")) name.remove_prefix(2);
  if (name.empty()) throw BadImageFormatException("the module's type table lists an empty class name");
  std::string dotted;
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (name.compare(i, 2, "::") == 0) {
      dotted += '.';
      ++i;
    } else if (IsSpace(name[i])) {
      continue;
    } else {
      dotted += name[i];
    }
  }
  return dotted;
}

// The bytes in an anonymous in-memory file, so the dynamic loader can map them as it maps any library.
int WriteMemoryFile(std::span<const std::byte> bytes) {
  const int fd = memfd_create("dz-hot-code", MFD_CLOEXEC);
  if (fd < 0) throw Exception(std::string("cannot create an in-memory file for the code module: ") + std::strerror(errno));
  std::size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + written, bytes.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const int error = errno;
      close(fd);
      throw Exception(std::string("cannot write the code module to memory: ") + std::strerror(error));
    }
    written += static_cast<std::size_t>(n);
  }
  return fd;
}

}  // namespace

std::shared_ptr<HotObject> Type::CreateInstance() const {
  if (!_create) throw MissingMethodException("No parameterless constructor defined for type '" + _fullName + "'.");
  return _create();
}

Assembly::Assembly(std::vector<Type> types) : _types(std::move(types)) {
  for (const Type& type : _types) {
    if (!_byName.emplace(type.FullName(), &type).second) {
      throw BadImageFormatException("the module lists the class '" + type.FullName() + "' twice");
    }
  }
}

const Type* Assembly::GetType(std::string_view fullName) const {
  const auto it = _byName.find(fullName);
  return it == _byName.end() ? nullptr : it->second;
}

std::vector<std::string> HotCodeRuntime::ParseTypeNames(std::string_view names) {
  std::vector<std::string> parsed;
  if (Trim(names).empty()) return parsed;
  int depth = 0;  // template and parenthesis nesting: commas inside belong to the name
  std::size_t start = 0;
  for (std::size_t i = 0; i <= names.size(); ++i) {
    const char c = i < names.size() ? names[i] : ',';
    if (c == '<' || c == '(') ++depth;
    if (c == '>' || c == ')') --depth;
    if (depth < 0) throw BadImageFormatException("the module's type table has unbalanced class names");
    if (c == ',' && depth == 0) {
      parsed.push_back(DottedName(names.substr(start, i - start)));
      start = i + 1;
    }
  }
  if (depth != 0) throw BadImageFormatException("the module's type table has unbalanced class names");
  return parsed;
}

std::shared_ptr<Assembly> HotCodeRuntime::LoadAssembly(std::span<const std::byte> bytes) {
  static constexpr unsigned char kElfMagic[] = {0x7f, 'E', 'L', 'F'};
  if (bytes.size() < sizeof kElfMagic || std::memcmp(bytes.data(), kElfMagic, sizeof kElfMagic) != 0) {
    throw BadImageFormatException("the code module is not a native shared library (" + std::to_string(bytes.size()) +
                                  " bytes without an ELF header)");
  }
  const int fd = WriteMemoryFile(bytes);
  const std::string path = "/proc/self/fd/" + std::to_string(fd);
  dlerror();
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  // The loader knows a library by the path it was opened under and hands out the library already
  // loaded under the same path. A loaded module keeps its descriptor, so no later module is opened
  // under its number.
  if (!handle) {
    close(fd);
    const char* error = dlerror();
    throw BadImageFormatException(std::string("the code module cannot be loaded: ") + (error ? error : "unknown error"));
  }
  // From here on a failure leaves the library mapped: its initialisers have run and may have handed
  // its code to others, so unmapping it could leave them calling into nothing.
  using TableFunction = const HotCodeTypeTable* (*)();
  auto* function = reinterpret_cast<TableFunction>(dlsym(handle, kHotCodeTableSymbol));
  if (!function) {
    throw BadImageFormatException(std::string("the shared library exports no type table (") + kHotCodeTableSymbol + ")");
  }
  const HotCodeTypeTable* table = function();
  if (!table || table->abi != kHotCodeAbi) {
    throw BadImageFormatException("the module's type table has layout " + std::to_string(table ? table->abi : 0) +
                                  ", this runtime reads layout " + std::to_string(kHotCodeAbi));
  }
  auto names = ParseTypeNames(table->names ? table->names : "");
  if (names.size() != table->count || (table->count != 0 && !table->factories)) {
    throw BadImageFormatException("the module's type table names " + std::to_string(names.size()) + " classes but holds " +
                                  std::to_string(table->count));
  }
  std::vector<Type> types;
  types.reserve(names.size());
  for (std::size_t i = 0; i < names.size(); ++i) types.emplace_back(std::move(names[i]), table->factories[i]);
  return std::make_shared<Assembly>(std::move(types));
}

LoadImageErrorCode HotCodeRuntime::LoadMetadataForAOTAssembly(std::span<const std::byte> bytes, MetadataMode mode) {
  if (mode != MetadataMode::Consistent && mode != MetadataMode::SuperSet) return LoadImageErrorCode::InvalidMode;
  if (bytes.empty()) return LoadImageErrorCode::BadImageFormat;
  metadataImages.fetch_add(1, std::memory_order_relaxed);
  return LoadImageErrorCode::OK;
}

std::size_t HotCodeRuntime::MetadataImageCount() { return metadataImages.load(std::memory_order_relaxed); }

}  // namespace Host
