#pragma once
// Conversions between persisted values and JSON. Any type the JSON library converts can be stored: the
// standard scalars, texts and containers, records described with Fields() (host/scene/Fields.h), and types
// with their own to_json/from_json functions.
//
// A single-precision value is written as its shortest text that reads back as the same float ("0.1"
// rather than the double "0.10000000149011612"); inside containers and records the library's double
// text is kept, which reads back to the same float too.
//
// Reading a whole number into an integer type is strict where the library is lenient: a fraction or a
// number outside the type's range is an error rather than a truncated or wrapped value.
#include <cstdint>
#include <string>
#include <type_traits>
#include <utility>

#include <nlohmann/json.hpp>

#include "host/scene/Fields.h"

namespace DarozEzud::JsonValue {

// Raises ArgumentException when `value` holds a number that JSON cannot express (NaN or an infinity):
// the library would write it as null, which reads back as something else or not at all.
void CheckRenderable(const nlohmann::json& value);

nlohmann::json ShortestFloat(float value);

template <class T>
nlohmann::json From(const T& value) {
  if constexpr (std::is_same_v<T, float>) {
    return ShortestFloat(value);
  } else {
    return nlohmann::json(value);
  }
}

template <class T>
T As(const nlohmann::json& value) {
  if constexpr (std::is_integral_v<T> && !std::is_same_v<T, bool>) {
    if (value.is_number_float()) {
      throw nlohmann::json::type_error::create(302, "type must be an integer number, but is a fraction", &value);
    }
    const bool fits = value.is_number_unsigned()  ? std::in_range<T>(value.get<std::uint64_t>())
                      : value.is_number_integer() ? std::in_range<T>(value.get<std::int64_t>())
                                                  : true;
    if (!fits) {
      throw nlohmann::json::out_of_range::create(406, "number " + value.dump() + " is out of the range of the type read",
                                                 &value);
    }
  }
  return value.get<T>();
}

}  // namespace DarozEzud::JsonValue
