#pragma once
// The JSON rendering of binary object-graph content, for tools and for checking documents: an object
// is {"$type": its full class name, then its members in declared order}, the platform's generic list
// is an array of exactly its counted elements, an array is an array, null is null. The same shape
// reads back into records, strictly: an unknown member, a missing one or a value of the wrong kind is
// an error.
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>

#include <nlohmann/json.hpp>

#include "util/NrbfBinder.h"
#include "util/NrbfText.h"
#include "util/NrbfValue.h"

namespace DarozEzud {

class NrbfJson {
 public:
  using Json = nlohmann::ordered_json;

  // The rendering of a document value (as the reader gives it: acyclic and of bounded depth).
  // `documentSize`, the size of the document read, bounds the empty slots that may be rendered.
  static Json FromValue(const NrbfValue& value, std::size_t documentSize);

  template <SerializableRecord R>
  static Json FromRecord(const R& record) {
    Json object = Json::object();
    object["$type"] = std::string(R::ClassName);
    Writer writer{object};
    Host::VisitFields(record, writer);
    return object;
  }

  // A record from its rendering; raises SerializationException naming the place of a fault.
  template <SerializableRecord R>
  static std::shared_ptr<R> ToRecord(const Json& json) {
    return RecordFrom<R>(json, std::string(ShortClassName(R::ClassName)));
  }

  // Compact text with every non-ASCII character escaped.
  static std::string Dump(const Json& json);

 private:
  static Json Number(double value) { return Json::parse(NrbfText::ShortestText(value)); }
  static Json Number(float value) { return Json::parse(NrbfText::ShortestText(value)); }
  [[noreturn]] static void Fail(const std::string& where, const std::string& message);

  struct Writer {
    Json& object;
    template <class M>
    void operator()(const char* name, const M& member) {
      object[name] = MemberJson(member);
    }
  };

  template <class M>
  static Json MemberJson(const M& member) {
    using namespace NrbfBinding;
    if constexpr (std::is_same_v<M, bool>) {
      return member;
    } else if constexpr (std::is_floating_point_v<M>) {
      if (member != member || member == std::numeric_limits<M>::infinity() || member == -std::numeric_limits<M>::infinity()) {
        return Json(NrbfText::ShortestText(member));
      }
      return Number(member);
    } else if constexpr (kIsPrimitive<M>) {
      return member;
    } else if constexpr (std::is_same_v<M, std::string>) {
      return member;
    } else if constexpr (OptionalOf<M>::value) {
      return member ? MemberJson(*member) : Json();
    } else if constexpr (ListOf<M>::value || ArrayOf<M>::value) {
      Json array = Json::array();
      for (const auto& element : member) array.push_back(MemberJson(element));
      return array;
    } else {
      static_assert(SharedOf<M>::value, "unsupported record member type");
      return member ? FromRecord(*member) : Json();
    }
  }

  template <SerializableRecord R>
  static std::shared_ptr<R> RecordFrom(const Json& json, const std::string& where) {
    if (!json.is_object()) Fail(where, "is not an object");
    if (const auto type = json.find("$type"); type != json.end()) {
      if (!type->is_string() || type->get<std::string>() != R::ClassName) {
        Fail(where, "has \"$type\" " + type->dump() + " where \"" + std::string(R::ClassName) + "\" is expected");
      }
    }
    auto record = std::make_shared<R>();
    Reader reader{json, where};
    Host::VisitFields(*record, reader);
    if (reader.found + (json.contains("$type") ? 1 : 0) != json.size()) {
      for (const auto& [key, value] : json.items()) {
        if (key == "$type") continue;
        Probe probe{key};
        Host::VisitFields(*record, probe);
        if (!probe.known) Fail(where, "has the member \"" + key + "\", which " + std::string(R::ClassName) + " does not have");
      }
    }
    return record;
  }

  struct Probe {
    const std::string& key;
    bool known = false;
    template <class M>
    void operator()(const char* name, M&) {
      if (key == name) known = true;
    }
  };

  struct Reader {
    const Json& object;
    const std::string& where;
    std::size_t found = 0;
    template <class M>
    void operator()(const char* name, M& member) {
      const auto it = object.find(name);
      if (it == object.end()) Fail(where, "lacks the member \"" + std::string(name) + "\"");
      ++found;
      MemberFrom(*it, member, where + "." + name);
    }
  };

  template <class M>
  static void MemberFrom(const Json& json, M& member, const std::string& where) {
    using namespace NrbfBinding;
    if constexpr (std::is_same_v<M, bool>) {
      if (!json.is_boolean()) Fail(where, "is not true or false");
      member = json.get<bool>();
    } else if constexpr (std::is_floating_point_v<M>) {
      if (!json.is_number()) Fail(where, "is not a number");
      member = json.get<M>();
    } else if constexpr (kIsPrimitive<M>) {
      if (json.is_number_unsigned()) {
        const auto value = json.get<std::uint64_t>();
        if (value > static_cast<std::uint64_t>(std::numeric_limits<M>::max())) Fail(where, "is out of range");
        member = static_cast<M>(value);
      } else if (json.is_number_integer()) {
        const auto value = json.get<std::int64_t>();
        if (value < static_cast<std::int64_t>(std::numeric_limits<M>::min()) ||
            (value > 0 && static_cast<std::uint64_t>(value) > static_cast<std::uint64_t>(std::numeric_limits<M>::max()))) {
          Fail(where, "is out of range");
        }
        member = static_cast<M>(value);
      } else {
        Fail(where, "is not a whole number");
      }
    } else if constexpr (std::is_same_v<M, std::string>) {
      if (!json.is_string()) Fail(where, "is not a string");
      member = json.get<std::string>();
    } else if constexpr (OptionalOf<M>::value) {
      if (json.is_null()) {
        member.reset();
      } else {
        MemberFrom(json, member.emplace(), where);
      }
    } else if constexpr (ListOf<M>::value || ArrayOf<M>::value) {
      if (!json.is_array()) Fail(where, "is not an array");
      member.clear();
      member.resize(json.size());
      for (std::size_t i = 0; i < json.size(); ++i) MemberFrom(json[i], member[i], where + "[" + std::to_string(i) + "]");
    } else {
      static_assert(SharedOf<M>::value, "unsupported record member type");
      if (json.is_null()) {
        member.reset();
      } else {
        member = RecordFrom<typename SharedOf<M>::Type>(json, where);
      }
    }
  }
};

}  // namespace DarozEzud
