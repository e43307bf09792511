#pragma once
// What serialisable records are made of. A record is a described class (host/scene/Fields.h) with its full
// class name:
//
//   struct ResFileItem {
//     static constexpr std::string_view ClassName = "DarozEzud.ResFileItem";
//     std::uint32_t Crc = 0;
//     std::string FilePath;
//     template <class V> void Fields(V& v) { v("Crc", Crc); v("FilePath", FilePath); }
//   };
//
// Records belong to the framework's library unless they name the identity of another one in a
// constant `LibraryName` ("Game, Version=1.0.0.0, Culture=neutral, PublicKeyToken=null").
//
// Members are integers of 8 to 64 bits, bool, float, double, std::string, std::shared_ptr to another
// record (empty for null; one object named twice is one pointer), Array<T> of those, List<T> of shared
// pointers to records, and std::optional of a List or Array where the collection itself may be null.
#include <concepts>
#include <string_view>
#include <vector>

#include "host/scene/Fields.h"

namespace DarozEzud {

// The identity of the framework's library, under which its records are written.
inline constexpr std::string_view kFrameworkLibrary = "DarozEzud, Version=0.0.0.0, Culture=neutral, PublicKeyToken=null";

// The platform's generic list. Documents write it with spare capacity; only the counted elements are kept.
template <class T>
class List : public std::vector<T> {
 public:
  using std::vector<T>::vector;
};

// A one-dimensional array.
template <class T>
class Array : public std::vector<T> {
 public:
  using std::vector<T>::vector;
};

template <class T>
concept SerializableRecord = Host::NamedClass<T> && std::default_initializable<T>;

template <SerializableRecord T>
constexpr std::string_view LibraryNameOf() {
  if constexpr (requires { { T::LibraryName } -> std::convertible_to<std::string_view>; }) {
    return T::LibraryName;
  } else {
    return kFrameworkLibrary;
  }
}

// The class name without its namespace: "FileVersionData" of "DarozEzud.FileVersionData".
constexpr std::string_view ShortClassName(std::string_view fullName) {
  const auto dot = fullName.rfind('.');
  return dot == std::string_view::npos ? fullName : fullName.substr(dot + 1);
}

}  // namespace DarozEzud
