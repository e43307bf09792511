/*
 * Converts between pugixml documents and bytes, and between primitive values and their XML text,
 * beneath the record templates declared in the header. A read starts in Parse, then passes each
 * element's text through ElementText to a FromText overload, whose false result callers turn into
 * an exception with BadValue. A write fills a tree with ToText and MarkNil and ends in Save. The
 * functions share no state between calls.
 */
#include "util/XmlSerializer.h"

#include <charconv>

#include "util/NrbfText.h"

namespace DarozEzud {

namespace {

constexpr const char* kInstanceNamespace = "http://www.w3.org/2001/XMLSchema-instance";

std::string_view Trim(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t\r\n");
  return text.substr(first, last - first + 1);
}

// Accepts only text that is a number from end to end: " +12 " gives 12, while "12a" stops at the
// 'a' and is refused. std::from_chars takes neither leading white space nor a plus sign, hence the
// trimming. A value out of T's range also returns false, and `value` then keeps what it held.
template <class T>
bool ParseNumber(std::string_view text, T& value) {
  text = Trim(text);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return false;
  const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  return result.ec == std::errc() && result.ptr == text.data() + text.size();
}

template <class T>
bool ParseReal(std::string_view text, T& value) {
  const std::string_view trimmed = Trim(text);
  if (trimmed == "INF") {
    value = std::numeric_limits<T>::infinity();
    return true;
  }
  if (trimmed == "-INF") {
    value = -std::numeric_limits<T>::infinity();
    return true;
  }
  if (trimmed == "NaN") {
    value = std::numeric_limits<T>::quiet_NaN();
    return true;
  }
  return ParseNumber(trimmed, value);
}

template <class T>
std::string RealText(T value) {
  // NaN is the one value that differs from itself, and no equality test below would catch it.
  if (value != value) return "NaN";
  if (value == std::numeric_limits<T>::infinity()) return "INF";
  if (value == -std::numeric_limits<T>::infinity()) return "-INF";
  return NrbfText::ShortestText(value);
}

// pugixml delivers a document in several chunks, so each call appends to the text.
struct StringSink : pugi::xml_writer {
  std::string text;
  void write(const void* data, size_t size) override { text.append(static_cast<const char*>(data), size); }
};

}  // namespace

void XmlSerializer::Parse(pugi::xml_document& document, std::span<const std::uint8_t> bytes) {
  const pugi::xml_parse_result result = document.load_buffer(bytes.data(), bytes.size(), pugi::parse_default, pugi::encoding_auto);
  if (!result) {
    throw SerializationException("There is an error in the XML document at byte " + std::to_string(result.offset) + ": " +
                                 result.description() + ".");
  }
}

std::string XmlSerializer::Save(const pugi::xml_document& document) {
  // Copied into a new document because the source is const and the declaration must come first.
  // The source should bring no declaration of its own, or the output would hold two.
  pugi::xml_document out;
  pugi::xml_node declaration = out.append_child(pugi::node_declaration);
  declaration.append_attribute("version") = "1.0";
  declaration.append_attribute("encoding") = "utf-8";
  for (const pugi::xml_node& child : document.children()) out.append_copy(child);
  StringSink sink;
  out.save(sink, "  ", pugi::format_default | pugi::format_write_bom, pugi::encoding_utf8);
  return sink.text;
}

void XmlSerializer::MarkNil(pugi::xml_node element) {
  element.append_attribute("xsi:nil") = "true";
  // Declared on the nil element itself because the root carries no namespace declarations. XML
  // lets a prefix be used ahead of its declaration within one start tag.
  element.append_attribute("xmlns:xsi") = kInstanceNamespace;
}

bool XmlSerializer::IsNil(const pugi::xml_node& element) {
  // A missing attribute reads as an empty string, hence not nil. The prefix is matched literally,
  // not through its namespace.
  const std::string_view nil = element.attribute("xsi:nil").value();
  return nil == "true" || nil == "1";
}

std::string XmlSerializer::ElementText(const pugi::xml_node& element) { return element.text().get(); }

std::string XmlSerializer::ToText(float value) { return RealText(value); }
std::string XmlSerializer::ToText(double value) { return RealText(value); }

bool XmlSerializer::FromText(std::string_view text, bool& value) {
  const std::string_view trimmed = Trim(text);
  if (trimmed == "true" || trimmed == "1") {
    value = true;
  } else if (trimmed == "false" || trimmed == "0") {
    value = false;
  } else {
    // The caller's value stays untouched here.
    return false;
  }
  return true;
}

bool XmlSerializer::FromText(std::string_view text, float& value) { return ParseReal(text, value); }
bool XmlSerializer::FromText(std::string_view text, double& value) { return ParseReal(text, value); }
bool XmlSerializer::FromText(std::string_view text, std::int64_t& value) { return ParseNumber(text, value); }
bool XmlSerializer::FromText(std::string_view text, std::uint64_t& value) { return ParseNumber(text, value); }

void XmlSerializer::BadValue(const pugi::xml_node& element, const std::string& text) {
  throw SerializationException("There is an error in the XML document: '" + text + "' is not a valid value for <" +
                               element.name() + ">.");
}

}  // namespace DarozEzud
