#pragma once
// The hot-code runtime: game code arrives as native shared libraries ("assemblies") in memory, is
// loaded without touching the disk, and its classes are looked up by full name and created through
// the factories the library exports (host/platform/HotCodeExport.h).
#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "host/platform/Exception.h"
#include "host/platform/HotCodeExport.h"

namespace Host {

// The bytes are not a loadable code module.
class BadImageFormatException : public Exception {
 public:
  using Exception::Exception;
};

// The class has no public parameterless constructor.
class MissingMethodException : public Exception {
 public:
  using Exception::Exception;
};

// A class exported by a loaded module.
class Type {
 public:
  Type(std::string fullName, HotFactory create) : _fullName(std::move(fullName)), _create(create) {}

  // Namespace and class joined by dots: "Demo.GameEntry".
  const std::string& FullName() const { return _fullName; }
  bool HasDefaultConstructor() const { return _create != nullptr; }
  // A new object made by the parameterless constructor. Throws MissingMethodException when the class
  // has none; whatever the constructor throws passes through.
  std::shared_ptr<HotObject> CreateInstance() const;

 private:
  std::string _fullName;
  HotFactory _create;
};

// One loaded code module and the classes it exports. A module stays loaded for the life of the
// process, as objects made from it may still be alive anywhere.
class Assembly {
 public:
  explicit Assembly(std::vector<Type> types);
  Assembly(const Assembly&) = delete;
  Assembly& operator=(const Assembly&) = delete;

  // The exported class of that full name (exact, case-sensitive), or null.
  const Type* GetType(std::string_view fullName) const;
  const std::vector<Type>& GetTypes() const { return _types; }

 private:
  std::vector<Type> _types;
  std::unordered_map<std::string_view, const Type*> _byName;  // views into `_types`
};

// How closely supplied metadata must match the library the base code was compiled against.
enum class MetadataMode : int {
  Consistent = 0,  // the same library
  SuperSet = 1,    // the supplied library may hold more than the compiled one
};

enum class LoadImageErrorCode : int {
  OK = 0,
  BadImageFormat = 1,
  InvalidMode = 2,
};

class HotCodeRuntime {
 public:
  // Loads a code module from its bytes and runs its initialisers. Throws BadImageFormatException for
  // bytes that are not a shared library for this machine or that export no valid type table.
  static std::shared_ptr<Assembly> LoadAssembly(std::span<const std::byte> bytes);

  // Accepts the metadata of a base library for the generic code of hot modules. Native modules carry
  // their generic instantiations compiled in, so the image is checked and counted, not kept.
  static LoadImageErrorCode LoadMetadataForAOTAssembly(std::span<const std::byte> bytes, MetadataMode mode);
  // Number of metadata images accepted so far.
  static std::size_t MetadataImageCount();

  // The full names listed in a type table's name text: split at top-level commas, trimmed, with "::"
  // written as ".". Throws BadImageFormatException for an empty or malformed name.
  static std::vector<std::string> ParseTypeNames(std::string_view names);
};

}  // namespace Host
