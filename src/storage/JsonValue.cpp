/*
 * Prepares numbers for storage as JSON: single floats are shortened on the way in, and a whole
 * value tree can be checked for non-finite numbers.
 */
#include "storage/JsonValue.h"

#include <charconv>
#include <cmath>
#include <string>

#include "util/Exceptions.h"

namespace DarozEzud::JsonValue {

nlohmann::json ShortestFloat(float value) {
  // NaN and infinities keep their value here, so that CheckRenderable can still find and reject
  // them.
  if (!std::isfinite(value)) return static_cast<double>(value);
  char text[32];
  const auto written = std::to_chars(text, text + sizeof text, value);
  double nearest = 0;
  std::from_chars(text, written.ptr, nearest);
  return nearest;
}

void CheckRenderable(const nlohmann::json& value) {
  if (value.is_number_float() && !std::isfinite(value.get<double>())) {
    throw ArgumentException("The number " + std::to_string(value.get<double>()) +
                            " has no JSON form: only finite numbers can be stored.");
  }
  if (value.is_structured()) {
    // Recurses to any depth; for an object the loop yields the member values, not the keys.
    for (const auto& element : value) CheckRenderable(element);
  }
}

}  // namespace DarozEzud::JsonValue
