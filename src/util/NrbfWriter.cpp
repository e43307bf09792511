/*
 * Serialises a value graph breadth first into one byte vector. The root gets its id before the
 * header is written, then a queue supplies one record at a time. While a record is written,
 * objects and arrays it names become references and join the queue at first sight, whereas strings
 * are written in place. Ids, declared libraries and described classes are remembered for the whole
 * run, so later records can refer back to them. Library declarations go straight to the output and
 * must therefore come before the record that needs them has begun.
 */
#include "util/NrbfWriter.h"

#include <cstring>

namespace DarozEzud {

namespace {

template <class T>
void Append(std::vector<std::uint8_t>& out, T value) {
  std::uint8_t bytes[sizeof(T)];
  // Copies the value in the machine's own byte order. The format is little-endian, so this relies
  // on a little-endian host.
  std::memcpy(bytes, &value, sizeof(T));
  out.insert(out.end(), bytes, bytes + sizeof(T));
}

// Order counts as well as content, because values are written by position. Class and library names
// are left to the caller, whose key already matches them.
bool SameMembers(const NrbfClass& a, const NrbfClass& b) {
  return a.MemberNames == b.MemberNames && a.MemberTypes == b.MemberTypes;
}

}  // namespace

std::vector<std::uint8_t> NrbfWriter::Write(const NrbfValue& root) {
  // Other kinds have no identity, so they could not be given an id of their own.
  if (!root.IsObject() && !root.IsArray() && !root.IsString()) {
    throw SerializationException("The root of a document must be an object, an array or a string.");
  }
  NrbfWriter writer;
  bool isNew = false;
  const std::int32_t rootId = writer.IdOf(root, isNew);
  writer.U8(static_cast<std::uint8_t>(NrbfRecordType::SerializedStreamHeader));
  writer.I32(rootId);
  writer.I32(-1);
  writer.I32(1);
  writer.I32(0);
  writer._queue.emplace_back(root, rootId);
  // Writing a record may add to the queue, so the entry is taken out and popped first. Cycles
  // still end, because an identity is queued only when IdOf sees it for the first time; a
  // reference back to the root finds the id drawn above.
  while (!writer._queue.empty()) {
    auto [value, id] = std::move(writer._queue.front());
    writer._queue.pop_front();
    writer.WriteRecord(value, id);
  }
  writer.U8(static_cast<std::uint8_t>(NrbfRecordType::MessageEnd));
  // The explicit move is needed because a member of a local is not moved implicitly on return;
  // without it the whole output would be copied.
  return std::move(writer._out);
}

void NrbfWriter::I32(std::int32_t value) { Append(_out, value); }

void NrbfWriter::Raw(const void* data, std::size_t size) {
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  _out.insert(_out.end(), bytes, bytes + size);
}

// The length counts bytes, not characters, and is written seven bits at a time, lowest first, with
// the high bit set while more follow. A length of 300 becomes AC 02. The loop runs at least once,
// so empty text still gets its single zero byte.
void NrbfWriter::LengthPrefixed(std::string_view text) {
  auto length = static_cast<std::uint32_t>(text.size());
  do {
    std::uint8_t byte = length & 0x7F;
    length >>= 7;
    if (length != 0) byte |= 0x80;
    U8(byte);
  } while (length != 0);
  Raw(text.data(), text.size());
}

std::int32_t NrbfWriter::IdOf(const NrbfValue& value, bool& isNew) {
  // Keyed by address, not content: equal strings stored at two addresses get two ids. If a first
  // reference draws 5 and a repeat draws 6, the repeat returns 5 and the next new value gets 7.
  auto [it, inserted] = _ids.emplace(value.Identity(), 0);
  // The platform's writer draws an id for every reference it writes, also for one to an object it
  // has already given an id; that id is then never used. Drawing the same keeps our ids equal to its.
  const std::int32_t drawn = _next++;
  if (inserted) it->second = drawn;
  isNew = inserted;
  return it->second;
}

// Writes the declaration at first use and only returns the id afterwards. It must not be called
// once a record has begun, or the declaration would land inside that record. Library ids come from
// the same counter as object ids.
std::int32_t NrbfWriter::Library(const std::string& name) {
  auto [it, inserted] = _libraries.emplace(name, 0);
  if (inserted) {
    it->second = _next++;
    U8(static_cast<std::uint8_t>(NrbfRecordType::BinaryLibrary));
    I32(it->second);
    LengthPrefixed(name);
  }
  return it->second;
}

void NrbfWriter::WriteRecord(const NrbfValue& value, std::int32_t id) {
  if (value.IsObject()) {
    WriteObject(value.AsObject(), id);
  } else if (value.IsArray()) {
    WriteArray(value.AsArray(), id);
  } else {
    // WriteValue never queues strings, so this branch serves a root that is itself a string.
    WriteString(value.Text(), id);
  }
}

void NrbfWriter::WriteString(std::string_view text, std::int32_t id) {
  U8(static_cast<std::uint8_t>(NrbfRecordType::BinaryObjectString));
  I32(id);
  LengthPrefixed(text);
}

void NrbfWriter::WriteTypeInfo(const NrbfMemberType& type) {
  switch (type.Type) {
    case NrbfBinaryType::Primitive:
    case NrbfBinaryType::PrimitiveArray:
      U8(static_cast<std::uint8_t>(type.Primitive));
      break;
    case NrbfBinaryType::SystemClass:
      LengthPrefixed(type.ClassName);
      break;
    case NrbfBinaryType::Class:
      LengthPrefixed(type.ClassName);
      // The library must already be declared, otherwise `at` throws std::out_of_range. Declaring
      // it here would be too late, since the enclosing record is half written.
      I32(_libraries.at(type.LibraryName));
      break;
    default:
      break;
  }
}

void NrbfWriter::WriteObject(const NrbfObject& object, std::int32_t id) {
  const NrbfClass& type = object.Class();
  // Checked before any output for this object, because the loops below index values, names and
  // types by the same position.
  if (object.Values().size() != type.MemberNames.size()) {
    throw SerializationException("An object of '" + type.Name + "' does not hold one value per member.");
  }
  const bool typed = !type.MemberTypes.empty();
  if (typed && type.MemberTypes.size() != type.MemberNames.size()) {
    throw SerializationException("The class '" + type.Name + "' does not give one type per member.");
  }
  // The line break keeps the two parts apart, so that "A" with "BC" and "AB" with "C" do not give
  // the same key.
  const std::string key = type.Name + '\n' + type.LibraryName;
  const auto known = _classes.find(key);
  // A class already described with the same members is named by the id of the object that carried
  // the description. The address test spares comparing the member lists when both objects share
  // one description.
  if (known != _classes.end() && (known->second.type == &type || SameMembers(*known->second.type, type))) {
    U8(static_cast<std::uint8_t>(NrbfRecordType::ClassWithId));
    I32(id);
    I32(known->second.id);
  } else {
    // Libraries are declared before the record that names them.
    const std::int32_t libraryId = type.IsSystemClass() ? 0 : Library(type.LibraryName);
    for (const NrbfMemberType& member : type.MemberTypes) {
      if (member.Type == NrbfBinaryType::Class) Library(member.LibraryName);
    }
    NrbfRecordType record;
    if (type.IsSystemClass()) {
      record = typed ? NrbfRecordType::SystemClassWithMembersAndTypes : NrbfRecordType::SystemClassWithMembers;
    } else {
      record = typed ? NrbfRecordType::ClassWithMembersAndTypes : NrbfRecordType::ClassWithMembers;
    }
    U8(static_cast<std::uint8_t>(record));
    I32(id);
    LengthPrefixed(type.Name);
    I32(static_cast<std::int32_t>(type.MemberNames.size()));
    for (const std::string& name : type.MemberNames) LengthPrefixed(name);
    if (typed) {
      // Two passes: the type bytes of all members come first, then the extra information of those
      // that carry some.
      for (const NrbfMemberType& member : type.MemberTypes) U8(static_cast<std::uint8_t>(member.Type));
      for (const NrbfMemberType& member : type.MemberTypes) WriteTypeInfo(member);
    }
    if (!type.IsSystemClass()) I32(libraryId);
    // The first description stays registered. An object of the same name and library but with
    // other members is written in full each time. The entry keeps a pointer to the class, which
    // must live until writing ends.
    if (known == _classes.end()) _classes.emplace(key, WrittenClass{id, &type});
  }
  for (std::size_t i = 0; i < object.Values().size(); ++i) {
    // A declared primitive type lets the bare value be written with no record byte. Without member
    // types, a primitive goes through WriteValue, which puts its type in front.
    if (typed && type.MemberTypes[i].Type == NrbfBinaryType::Primitive) {
      WritePrimitive(object.Values()[i], type.MemberTypes[i].Primitive, type.MemberNames[i], type.Name);
    } else {
      WriteValue(object.Values()[i]);
    }
  }
}

void NrbfWriter::WriteValue(const NrbfValue& value) {
  switch (value.kind()) {
    case NrbfValue::Kind::Null:
      U8(static_cast<std::uint8_t>(NrbfRecordType::ObjectNull));
      return;
    case NrbfValue::Kind::Primitive:
      U8(static_cast<std::uint8_t>(NrbfRecordType::MemberPrimitiveTyped));
      U8(static_cast<std::uint8_t>(value.PrimitiveType()));
      // The value's own type is passed as the declared one, so the type comparison cannot fail
      // here.
      WritePrimitive(value, value.PrimitiveType(), "a boxed value", {});
      return;
    case NrbfValue::Kind::String: {
      bool isNew = false;
      const std::int32_t id = IdOf(value, isNew);
      // The first occurrence carries the text and its id; later ones are references to that id.
      if (isNew) {
        WriteString(value.Text(), id);
        return;
      }
      U8(static_cast<std::uint8_t>(NrbfRecordType::MemberReference));
      I32(id);
      return;
    }
    case NrbfValue::Kind::Object:
    case NrbfValue::Kind::Array: {
      bool isNew = false;
      const std::int32_t id = IdOf(value, isNew);
      // Even the first occurrence is written as a reference, and the record follows once the queue
      // reaches it. Nesting depth therefore costs no call stack, but readers must accept
      // references to records still to come.
      if (isNew) _queue.emplace_back(value, id);
      U8(static_cast<std::uint8_t>(NrbfRecordType::MemberReference));
      I32(id);
      return;
    }
  }
}

// Picks the form by run length: one byte for a single null, two for 2 to 255, five from 256 up.
// The count must not be zero; WriteElements checks that before each call.
void NrbfWriter::WriteNulls(std::size_t count) {
  if (count == 1) {
    U8(static_cast<std::uint8_t>(NrbfRecordType::ObjectNull));
  } else if (count < 256) {
    U8(static_cast<std::uint8_t>(NrbfRecordType::ObjectNullMultiple256));
    U8(static_cast<std::uint8_t>(count));
  } else {
    U8(static_cast<std::uint8_t>(NrbfRecordType::ObjectNullMultiple));
    I32(static_cast<std::int32_t>(count));
  }
}

void NrbfWriter::WriteElements(const NrbfArray& array) {
  if (array.ElementType.Type == NrbfBinaryType::Primitive) {
    // Primitive elements are bare values with no way to express null. A slot past the end of
    // Elements reads as null and makes WritePrimitive raise.
    for (std::size_t i = 0; i < array.Length; ++i) WritePrimitive(array.At(i), array.ElementType.Primitive, "an array element", {});
    return;
  }
  std::size_t nulls = 0;
  for (std::size_t i = 0; i < array.Elements.size(); ++i) {
    const NrbfValue& element = array.Elements[i];
    if (element.IsNull()) {
      ++nulls;
      continue;
    }
    if (nulls != 0) WriteNulls(nulls);
    nulls = 0;
    WriteValue(element);
  }
  // Slots past the end of Elements join any nulls still pending. With Length 6 and Elements a,
  // null, null, b, the output is a, a run of two, b and a run of two.
  nulls += array.Length - array.Elements.size();
  if (nulls != 0) WriteNulls(nulls);
}

void NrbfWriter::WriteArray(const NrbfArray& array, std::int32_t id) {
  // Also guards the unsigned subtraction in WriteElements, which would wrap to a huge run of
  // nulls.
  if (array.Elements.size() > array.Length) throw SerializationException("An array holds more elements than its length.");
  switch (array.Form) {
    case NrbfArrayForm::SinglePrimitive:
      U8(static_cast<std::uint8_t>(NrbfRecordType::ArraySinglePrimitive));
      I32(id);
      I32(static_cast<std::int32_t>(array.Length));
      U8(static_cast<std::uint8_t>(array.ElementType.Primitive));
      break;
    case NrbfArrayForm::SingleString:
      U8(static_cast<std::uint8_t>(NrbfRecordType::ArraySingleString));
      I32(id);
      I32(static_cast<std::int32_t>(array.Length));
      break;
    case NrbfArrayForm::SingleObject:
      U8(static_cast<std::uint8_t>(NrbfRecordType::ArraySingleObject));
      I32(id);
      I32(static_cast<std::int32_t>(array.Length));
      break;
    case NrbfArrayForm::Binary: {
      // Must precede the record byte; WriteTypeInfo below looks the id up.
      if (array.ElementType.Type == NrbfBinaryType::Class) Library(array.ElementType.LibraryName);
      U8(static_cast<std::uint8_t>(NrbfRecordType::BinaryArray));
      I32(id);
      U8(static_cast<std::uint8_t>(array.Shape));
      // An array without Lengths is written as one dimension of its full length. The fallback is a
      // named local because `lengths` refers to it without copying.
      const std::vector<std::int32_t> single{static_cast<std::int32_t>(array.Length)};
      const std::vector<std::int32_t>& lengths = array.Lengths.empty() ? single : array.Lengths;
      I32(static_cast<std::int32_t>(lengths.size()));
      for (std::int32_t length : lengths) I32(length);
      // Relies on the offset shapes being numbered from SingleOffset upward.
      if (array.Shape >= NrbfArrayType::SingleOffset) {
        if (array.LowerBounds.size() != lengths.size()) throw SerializationException("An offset array lacks a lower bound per dimension.");
        for (std::int32_t bound : array.LowerBounds) I32(bound);
      }
      U8(static_cast<std::uint8_t>(array.ElementType.Type));
      WriteTypeInfo(array.ElementType);
      break;
    }
  }
  WriteElements(array);
}

void NrbfWriter::WritePrimitive(const NrbfValue& value, NrbfPrimitiveType type, std::string_view member, std::string_view owner) {
  // The kinds must match exactly: an Int16 value in an Int32 member is refused, not widened, since
  // a reader takes the width from the declared type.
  if (!value.IsPrimitive() || value.PrimitiveType() != type) {
    const std::string where = owner.empty() ? std::string(member) : "member '" + std::string(member) + "' of '" + std::string(owner) + "'";
    throw SerializationException("The " + where + " is declared " + std::string(NrbfPrimitiveName(type)) +
                                 " but holds another kind of value.");
  }
  const std::uint64_t bits = value.Bits();
  switch (type) {
    case NrbfPrimitiveType::Boolean:
    case NrbfPrimitiveType::Byte:
    case NrbfPrimitiveType::SByte:
      U8(static_cast<std::uint8_t>(bits));
      return;
    case NrbfPrimitiveType::Int16:
    case NrbfPrimitiveType::UInt16:
      // Signed and unsigned types share a case because only the low bits are kept: -2 as an Int16
      // is written as FE FF.
      Append(_out, static_cast<std::uint16_t>(bits));
      return;
    case NrbfPrimitiveType::Int32:
    case NrbfPrimitiveType::UInt32:
      Append(_out, static_cast<std::uint32_t>(bits));
      return;
    case NrbfPrimitiveType::Int64:
    case NrbfPrimitiveType::UInt64:
    case NrbfPrimitiveType::TimeSpan:
    case NrbfPrimitiveType::DateTime:
      Append(_out, bits);
      return;
    case NrbfPrimitiveType::Single:
      // Singles are held as doubles. Every float fits a double exactly, so narrowing gives back
      // the original value.
      Append(_out, static_cast<float>(value.AsDouble()));
      return;
    case NrbfPrimitiveType::Double:
      Append(_out, value.AsDouble());
      return;
    case NrbfPrimitiveType::Char:
      // Written without a length, as the lead byte of UTF-8 tells how many bytes follow. The text
      // must therefore be exactly one character, while a Decimal needs its length prefix.
      Raw(value.Text().data(), value.Text().size());
      return;
    case NrbfPrimitiveType::Decimal:
      LengthPrefixed(value.Text());
      return;
    default:
      throw SerializationException("The primitive type " + std::to_string(static_cast<int>(type)) + " of " + std::string(member) + " is invalid.");
  }
}

}  // namespace DarozEzud
