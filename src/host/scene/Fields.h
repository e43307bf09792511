#pragma once
// The one field-description facility. A record lists its serialised members in declared order:
//
//   struct FileVersionData {
//     static constexpr std::string_view ClassName = "DarozEzud.FileVersionData";  // where a format names classes
//     std::string Name;
//     int64_t Size = 0;
//     template <class V> void Fields(V& v) { v("Name", Name); v("Size", Size); }
//   };
//
// Every format walks the same description with its own visitor: template field binding, JSON values
// (persistence, configuration assets, tool output), the binary object-graph format and XML.
#include <concepts>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include <nlohmann/json.hpp>

namespace Host {

// A visitor that accepts any member; used only to test whether a type is described.
struct FieldProbe {
  template <class M>
  void operator()(const char*, M&) {}
};

template <class T>
concept Described = requires(T& record, FieldProbe& visitor) { record.Fields(visitor); };

template <class T>
concept NamedClass = Described<T> && requires {
  { T::ClassName } -> std::convertible_to<std::string_view>;
};

// Walks a const record: the description is written once, for mutable records.
template <Described T, class V>
void VisitFields(const T& record, V& visitor) {
  const_cast<T&>(record).Fields(visitor);
}

template <Described T, class V>
void VisitFields(T& record, V& visitor) {
  record.Fields(visitor);
}

// JSON form of a described record: an object with one member per field. Reading leaves a field that
// the object lacks (or holds as null) at its current value, so a record keeps its defaults for fields an old file misses;
// a value of the wrong JSON type raises the JSON reader's type error, and so does a number that a whole-number
// field cannot hold exactly (a fraction, or a value outside the field's range), instead of being cut to fit.
struct JsonFieldWriter {
  nlohmann::json& out;
  template <class M>
  void operator()(const char* name, const M& member) {
    out[name] = member;
  }
};

struct JsonFieldReader {
  const nlohmann::json& in;
  template <class M>
  void operator()(const char* name, M& member) {
    // A missing or null member keeps the record's value: files written before a field existed, or
    // with an unset reference, still read.
    auto it = in.find(name);
    if (it == in.end() || it->is_null()) return;
    if constexpr (std::is_integral_v<M> && !std::is_same_v<M, bool>) CheckWholeNumber<M>(name, *it);
    it->get_to(member);
  }

 private:
  template <class M>
  static void CheckWholeNumber(const char* name, const nlohmann::json& value) {
    if (!value.is_number()) return;  // the reader's own type error names the wrong type
    bool fits = false;
    if (value.is_number_unsigned()) {
      fits = value.get<std::uint64_t>() <= static_cast<std::uint64_t>(std::numeric_limits<M>::max());
    } else if (value.is_number_integer()) {
      const auto number = value.get<std::int64_t>();
      fits = std::cmp_greater_equal(number, std::numeric_limits<M>::min()) &&
             std::cmp_less_equal(number, std::numeric_limits<M>::max());
    }
    if (!fits) {
      throw nlohmann::json::type_error::create(
          302, std::string("field \"") + name + "\" must be a whole number that fits, but is " + value.dump(), &value);
    }
  }
};

}  // namespace Host

namespace nlohmann {

template <class T>
  requires Host::Described<T>
struct adl_serializer<T, void> {
  static void to_json(json& out, const T& record) {
    out = json::object();
    Host::JsonFieldWriter writer{out};
    Host::VisitFields(record, writer);
  }
  static void from_json(const json& in, T& record) {
    if (!in.is_object()) {
      throw json::type_error::create(302, std::string("type must be object, but is ") + in.type_name(), &in);
    }
    Host::JsonFieldReader reader{in};
    Host::VisitFields(record, reader);
  }
};

}  // namespace nlohmann
