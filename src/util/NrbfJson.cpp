/*
 * Turns a value read from a binary object graph into JSON by recursing through it. Render picks
 * the form for each kind of value and hands arrays to RenderArray, which comes back to Render for
 * each element. One Renderer serves a whole rendering, so the lists and arrays in it draw on the
 * same budget for empty slots.
 */
#include "util/NrbfJson.h"

#include <cmath>

namespace DarozEzud {

namespace {

using Json = NrbfJson::Json;

Json PrimitiveJson(const NrbfValue& value) {
  switch (value.PrimitiveType()) {
    case NrbfPrimitiveType::Boolean:
      return value.Bits() != 0;
    case NrbfPrimitiveType::Byte:
    case NrbfPrimitiveType::UInt16:
    case NrbfPrimitiveType::UInt32:
    case NrbfPrimitiveType::UInt64:
      return value.Bits();
    case NrbfPrimitiveType::Single:
    case NrbfPrimitiveType::Double: {
      const double real = value.AsDouble();
      // JSON numbers cannot hold infinity or NaN, so these are written as strings.
      if (!std::isfinite(real)) return NrbfText::ShortestText(real);
      // A Single is narrowed back to float first, so that the float nearest 0.1 is written as 0.1
      // and not as 0.10000000149011612.
      const std::string text = value.PrimitiveType() == NrbfPrimitiveType::Single
                                   ? NrbfText::ShortestText(static_cast<float>(real))
                                   : NrbfText::ShortestText(real);
      return Json::parse(text);
    }
    case NrbfPrimitiveType::Char:
    case NrbfPrimitiveType::Decimal:
      return std::string(value.Text());
    default:
      return value.AsInt64();
  }
}

// Renders values while counting the empty slots it writes that the document did not spell out.
class Renderer {
 public:
  explicit Renderer(std::size_t budget) : _budget(budget) {}

  Json Render(const NrbfValue& value);

 private:
  // An array of 10 slots with 2 stored elements costs 8. The early return also keeps the unsigned
  // subtraction below from wrapping.
  void Spend(std::size_t spelled, std::size_t rendered) {
    if (rendered <= spelled) return;
    if (rendered - spelled > _budget) throw SerializationException("A list or array counts more empty elements than the document can account for.");
    _budget -= rendered - spelled;
  }
  Json RenderArray(const NrbfArray& array, std::size_t dimension, std::size_t& next);

  std::size_t _budget;
};

// The elements are stored flat with the last dimension varying fastest, and next runs on across
// the nested calls. With lengths 2 and 3 the first row takes elements 0 to 2 and the second 3 to
// 5.
Json Renderer::RenderArray(const NrbfArray& array, std::size_t dimension, std::size_t& next) {
  Json out = Json::array();
  const auto length = static_cast<std::size_t>(array.Lengths.empty() ? array.Length : array.Lengths[dimension]);
  const bool innermost = array.Lengths.size() <= dimension + 1;
  for (std::size_t i = 0; i < length; ++i) {
    if (innermost) {
      out.push_back(Render(array.At(next++)));
    } else {
      out.push_back(RenderArray(array, dimension + 1, next));
    }
  }
  return out;
}

Json Renderer::Render(const NrbfValue& value) {
  switch (value.kind()) {
    case NrbfValue::Kind::Null:
      return Json();
    case NrbfValue::Kind::Primitive:
      return PrimitiveJson(value);
    case NrbfValue::Kind::String:
      return std::string(value.Text());
    case NrbfValue::Kind::Array: {
      // Charged before rendering starts, so a length beyond the budget throws before its slots are
      // built.
      Spend(value.AsArray().Elements.size(), value.AsArray().Length);
      std::size_t next = 0;
      return RenderArray(value.AsArray(), 0, next);
    }
    case NrbfValue::Kind::Object:
      break;
  }
  const NrbfObject& object = value.AsObject();
  const NrbfClass& type = object.Class();
  if (NrbfIsList(type)) {
    const NrbfListItems items = NrbfListItemsOf(object);
    Json list = Json::array();
    if (items.Items) Spend(items.Items->Elements.size(), items.Count);
    for (std::size_t i = 0; i < items.Count; ++i) list.push_back(Render(items.Items->At(i)));
    return list;
  }
  Json out = Json::object();
  out["$type"] = type.Name;
  for (std::size_t i = 0; i < type.MemberNames.size(); ++i) out[type.MemberNames[i]] = Render(object.Values()[i]);
  return out;
}

}  // namespace

Json NrbfJson::FromValue(const NrbfValue& value, std::size_t documentSize) {
  return Renderer(documentSize + (std::size_t{1} << 16)).Render(value);
}

// Invalid UTF-8 is replaced, where the default handler would make dump throw.
std::string NrbfJson::Dump(const Json& json) { return json.dump(-1, ' ', true, Json::error_handler_t::replace); }

void NrbfJson::Fail(const std::string& where, const std::string& message) {
  throw SerializationException(where + " " + message + ".");
}

}  // namespace DarozEzud
