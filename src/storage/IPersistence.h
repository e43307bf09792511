#pragma once
// A typed key-value store for settings and progress: values of any JSON-convertible type under text
// keys. Keys reach the backend exactly as given (the static front adds its prefix first).
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "storage/JsonValue.h"

namespace DarozEzud {

class IPersistence {
 public:
  virtual ~IPersistence() = default;

  // Stores `val` under `key`, replacing an earlier value. A value without a JSON form raises the
  // writer's error and stores nothing.
  template <class T>
  bool Write(const std::string& key, const T& val) {
    return WriteValue(key, JsonValue::From(val));
  }

  // The value under `key`, or `defaultValue` when there is none. A stored value that is not a T (another
  // type was written under the key, or the text is damaged) raises the reader's error instead.
  template <class T>
  T Read(const std::string& key, T defaultValue) {
    const std::optional<nlohmann::json> value = ReadValue(key);
    if (!value) return defaultValue;
    return JsonValue::As<T>(*value);
  }
  std::string Read(const std::string& key, const char* defaultValue) {
    return Read<std::string>(key, defaultValue);
  }

  virtual void Delete(const std::string& key) = 0;
  virtual void Clear() = 0;

 protected:
  constexpr IPersistence() = default;

  virtual bool WriteValue(const std::string& key, const nlohmann::json& value) = 0;
  // Nothing when the key is absent or its value empty; raises the reader's error for a damaged text.
  virtual std::optional<nlohmann::json> ReadValue(const std::string& key) = 0;
};

}  // namespace DarozEzud
