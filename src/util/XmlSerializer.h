#pragma once
// The XML form of serialisable records (util/NrbfRecord.h), in the shape of the platform's XML
// serialiser: the root element is named after the record's class (without namespace), each field is
// a child element of its name, a List or Array is an element holding one element per entry (named
// after the entry's class, or "int", "string", ... for primitives), a null record or collection is left
// out, and a null entry is an empty element with xsi:nil="true". Text is UTF-8 with a byte-order mark;
// the root carries no namespace declarations. Reading tolerates unknown elements, keeps the record's
// defaults for missing ones and raises SerializationException for malformed XML or values.
#include <any>
#include <cstdint>
#include <limits>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

#include <pugixml.hpp>

#include "util/NrbfBinder.h"
#include "util/NrbfFormat.h"
#include "util/NrbfRecord.h"

namespace DarozEzud {

class XmlSerializer {
 public:
  // The serialiser of record T, for code that picks the type at run time.
  template <SerializableRecord T>
  static XmlSerializer For() {
    return XmlSerializer(std::string(T::ClassName), [](std::span<const std::uint8_t> bytes) -> std::any {
      return FromXml<T>(bytes);
    });
  }

  // Full class name of the type this serialiser reads.
  const std::string& TypeName() const { return _typeName; }
  // The record read from XML bytes, as a std::shared_ptr<T> in the std::any.
  std::any Deserialize(std::span<const std::uint8_t> bytes) const { return _deserialize(bytes); }

  template <SerializableRecord T>
  static std::string ToXml(const T& record) {
    pugi::xml_document document;
    pugi::xml_node root = document.append_child(std::string(ShortClassName(T::ClassName)).c_str());
    WriteFields(root, record);
    return Save(document);
  }

  template <SerializableRecord T>
  static std::shared_ptr<T> FromXml(std::span<const std::uint8_t> bytes) {
    pugi::xml_document document;
    Parse(document, bytes);
    const pugi::xml_node root = document.document_element();
    const std::string expected(ShortClassName(T::ClassName));
    if (expected != root.name()) {
      throw SerializationException("There is an error in the XML document: <" + std::string(root.name()) +
                                   "> was not expected, <" + expected + "> is.");
    }
    auto record = std::make_shared<T>();
    ReadFields(root, *record);
    return record;
  }

 private:
  using Reader = std::any (*)(std::span<const std::uint8_t>);
  XmlSerializer(std::string typeName, Reader deserialize) : _typeName(std::move(typeName)), _deserialize(deserialize) {}

  static void Parse(pugi::xml_document& document, std::span<const std::uint8_t> bytes);
  static std::string Save(const pugi::xml_document& document);
  static void MarkNil(pugi::xml_node element);
  static bool IsNil(const pugi::xml_node& element);
  static std::string ElementText(const pugi::xml_node& element);

  // Text of primitive values in the XML schema's lexical forms.
  static std::string ToText(bool value) { return value ? "true" : "false"; }
  static std::string ToText(float value);
  static std::string ToText(double value);
  static std::string ToText(std::int64_t value) { return std::to_string(value); }
  static std::string ToText(std::uint64_t value) { return std::to_string(value); }
  // False when the text is not a value of the type.
  static bool FromText(std::string_view text, bool& value);
  static bool FromText(std::string_view text, float& value);
  static bool FromText(std::string_view text, double& value);
  static bool FromText(std::string_view text, std::int64_t& value);
  static bool FromText(std::string_view text, std::uint64_t& value);
  [[noreturn]] static void BadValue(const pugi::xml_node& element, const std::string& text);

  // The element name of a List or Array entry.
  template <class E>
  static std::string EntryName() {
    using namespace NrbfBinding;
    if constexpr (std::is_same_v<E, std::string>) {
      return "string";
    } else if constexpr (kIsPrimitive<E>) {
      switch (PrimitiveOf<E>()) {
        case NrbfPrimitiveType::Boolean: return "boolean";
        case NrbfPrimitiveType::Byte: return "unsignedByte";
        case NrbfPrimitiveType::SByte: return "byte";
        case NrbfPrimitiveType::Int16: return "short";
        case NrbfPrimitiveType::UInt16: return "unsignedShort";
        case NrbfPrimitiveType::Int32: return "int";
        case NrbfPrimitiveType::UInt32: return "unsignedInt";
        case NrbfPrimitiveType::Int64: return "long";
        case NrbfPrimitiveType::UInt64: return "unsignedLong";
        case NrbfPrimitiveType::Single: return "float";
        default: return "double";
      }
    } else {
      return std::string(ShortClassName(SharedOf<E>::Type::ClassName));
    }
  }

  template <class M>
  static std::string PrimitiveText(const M& value) {
    if constexpr (std::is_same_v<M, bool> || std::is_floating_point_v<M>) {
      return ToText(value);
    } else if constexpr (std::is_signed_v<M>) {
      return ToText(static_cast<std::int64_t>(value));
    } else {
      return ToText(static_cast<std::uint64_t>(value));
    }
  }

  template <class M>
  static void ParsePrimitive(const pugi::xml_node& element, M& value) {
    const std::string text = ElementText(element);
    if constexpr (std::is_same_v<M, bool> || std::is_floating_point_v<M>) {
      if (!FromText(text, value)) BadValue(element, text);
    } else {
      using Wide = std::conditional_t<std::is_signed_v<M>, std::int64_t, std::uint64_t>;
      Wide wide = 0;
      if (!FromText(text, wide) || wide < static_cast<Wide>(std::numeric_limits<M>::min()) ||
          wide > static_cast<Wide>(std::numeric_limits<M>::max())) {
        BadValue(element, text);
      }
      value = static_cast<M>(wide);
    }
  }

  struct FieldWriter {
    pugi::xml_node node;
    template <class M>
    void operator()(const char* name, const M& member) {
      WriteMember(node, name, member);
    }
  };

  struct FieldReader {
    const pugi::xml_node& node;
    template <class M>
    void operator()(const char* name, M& member) {
      const pugi::xml_node element = node.child(name);
      if (element) ReadMember(element, member);
    }
  };

  template <SerializableRecord R>
  static void WriteFields(pugi::xml_node node, const R& record) {
    FieldWriter writer{node};
    Host::VisitFields(record, writer);
  }

  template <SerializableRecord R>
  static void ReadFields(const pugi::xml_node& node, R& record) {
    FieldReader reader{node};
    Host::VisitFields(record, reader);
  }

  template <class M>
  static void WriteMember(pugi::xml_node node, const char* name, const M& member) {
    using namespace NrbfBinding;
    if constexpr (kIsPrimitive<M>) {
      node.append_child(name).text().set(PrimitiveText(member).c_str());
    } else if constexpr (std::is_same_v<M, std::string>) {
      pugi::xml_node element = node.append_child(name);
      if (!member.empty()) element.text().set(member.c_str());
    } else if constexpr (OptionalOf<M>::value) {
      if (member) WriteMember(node, name, *member);
    } else if constexpr (ListOf<M>::value || ArrayOf<M>::value) {
      pugi::xml_node list = node.append_child(name);
      for (const auto& entry : member) WriteEntry(list, entry);
    } else {
      static_assert(SharedOf<M>::value, "unsupported record member type");
      if (member) WriteFields(node.append_child(name), *member);
    }
  }

  template <class E>
  static void WriteEntry(pugi::xml_node list, const E& entry) {
    using namespace NrbfBinding;
    const std::string name = EntryName<E>();
    if constexpr (SharedOf<E>::value) {
      pugi::xml_node element = list.append_child(name.c_str());
      if (entry) {
        WriteFields(element, *entry);
      } else {
        MarkNil(element);
      }
    } else {
      WriteMember(list, name.c_str(), entry);
    }
  }

  template <class M>
  static void ReadMember(const pugi::xml_node& element, M& member) {
    using namespace NrbfBinding;
    if constexpr (kIsPrimitive<M>) {
      ParsePrimitive(element, member);
    } else if constexpr (std::is_same_v<M, std::string>) {
      member = ElementText(element);
    } else if constexpr (OptionalOf<M>::value) {
      if (IsNil(element)) {
        member.reset();
      } else {
        ReadMember(element, member.emplace());
      }
    } else if constexpr (ListOf<M>::value || ArrayOf<M>::value) {
      using E = typename std::remove_cvref_t<decltype(member)>::value_type;
      const std::string name = EntryName<E>();
      member.clear();
      for (const pugi::xml_node& entry : element.children(name.c_str())) {
        member.emplace_back();
        ReadMember(entry, member.back());
      }
    } else {
      static_assert(SharedOf<M>::value, "unsupported record member type");
      if (IsNil(element)) {
        member.reset();
        return;
      }
      auto record = std::make_shared<typename SharedOf<M>::Type>();
      ReadFields(element, *record);
      member = std::move(record);
    }
  }

  std::string _typeName;
  Reader _deserialize;
};

}  // namespace DarozEzud
