#pragma once
// What a game code module includes to make its classes known to the hot-code runtime. One line in one
// source file of the module, DZ_EXPORT_TYPES(Demo::GameEntry, Demo::Shop), lists them; the runtime then
// finds each by its full name with dots ("Demo.GameEntry") and creates it with its parameterless
// constructor.
#include <array>
#include <cstdint>
#include <memory>
#include <type_traits>

namespace Host {

// The common root of every object the runtime creates, so that the framework can ask the object for
// any interface its class implements. Exported classes need not derive from it.
class HotObject {
 public:
  virtual ~HotObject() = default;
};

using HotFactory = std::shared_ptr<HotObject> (*)();

// The table a module hands out through its `dz_module_types` function. Its layout changes only
// together with kHotCodeAbi, so a module built against another layout is refused, not misread.
struct HotCodeTypeTable {
  std::uint32_t abi;
  const char* names;            // the listed classes as written in the source, separated by commas
  std::uint32_t count;          // number of listed classes
  const HotFactory* factories;  // one per class; null for a class without a usable parameterless constructor
};

inline constexpr std::uint32_t kHotCodeAbi = 1;
inline constexpr const char* kHotCodeTableSymbol = "dz_module_types";

namespace HotCodeDetail {

// A listed class that does not derive from HotObject is created with the root beside it.
template <class T>
class Rooted final : public HotObject, public T {};

template <class T>
std::shared_ptr<HotObject> Create() {
  if constexpr (std::is_base_of_v<HotObject, T>) {
    return std::make_shared<T>();
  } else {
    return std::make_shared<Rooted<T>>();
  }
}

template <class T>
constexpr HotFactory FactoryOf() {
  static_assert(std::is_class_v<T>, "only classes can be exported from a code module");
  if constexpr (std::is_abstract_v<T> || !std::is_default_constructible_v<T>) {
    return nullptr;
  } else {
    static_assert(std::is_base_of_v<HotObject, T> || !std::is_final_v<T>,
                  "a final exported class must derive from Host::HotObject");
    return &Create<T>;
  }
}

template <class... T>
struct Table {
  static const HotCodeTypeTable* Get(const char* names) {
    static const std::array<HotFactory, sizeof...(T)> factories{FactoryOf<T>()...};
    static const HotCodeTypeTable table{kHotCodeAbi, names, sizeof...(T), factories.data()};
    return &table;
  }
};

}  // namespace HotCodeDetail
}  // namespace Host

// Defines the module's type table; use it once per module, outside any namespace.
#define DZ_EXPORT_TYPES(...)                                                                    \
  extern "C" __attribute__((visibility("default"))) const ::Host::HotCodeTypeTable* dz_module_types() { \
    return ::Host::HotCodeDetail::Table<__VA_ARGS__>::Get(#__VA_ARGS__);                        \
  }
