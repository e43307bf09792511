#pragma once
// Puts serialisable records into files and byte arrays and takes them out again, as XML or as binary
// object-graph documents. Every operation catches its own failures, logs them and returns a neutral
// result (false or null), so callers test the result instead of handling errors.
#include <any>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "util/Exceptions.h"
#include "util/NrbfBinder.h"
#include "util/NrbfReader.h"
#include "util/NrbfWriter.h"
#include "util/XmlSerializer.h"

namespace DarozEzud {

class SerializeUtility {
 public:
  // Loads a text asset by path and gives its bytes, releasing the asset again; none when there is no
  // such asset. The asset module installs one when it starts; until then no text asset can be loaded.
  using TextAssetLoader = std::function<std::optional<std::vector<std::uint8_t>>(const std::string& path)>;
  static void SetTextAssetLoader(TextAssetLoader loader);

  // Writes `obj` as XML to the file `path`.
  template <SerializableRecord T>
  static bool XmlSerialize(const std::string& path, const T& obj) {
    try {
      const std::string xml = XmlSerializer::ToXml(obj);
      WriteFile(path, std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(xml.data()), xml.size()));
      return true;
    } catch (const std::exception& error) {
      LogXmlSerializeError(T::ClassName, error);
      return false;
    }
  }

  // Reads the existing XML file `path` as a T.
  template <SerializableRecord T>
  static std::shared_ptr<T> XmlDeserialize(const std::string& path) {
    try {
      return XmlSerializer::FromXml<T>(ReadExistingFile(path));
    } catch (const std::exception& error) {
      LogXmlDeserializeError(path, error);
      return nullptr;
    }
  }

  // Reads the existing XML file `path` as an object of the serialiser's type: a std::shared_ptr to it
  // in the std::any, or an empty std::any.
  static std::any XmlDeserialize(const std::string& path, const XmlSerializer& type);

  // Reads the text asset `path` as XML T.
  template <SerializableRecord T>
  static std::shared_ptr<T> XmlDeserializeRun(const std::string& path) {
    const auto bytes = LoadTextAsset(path);
    if (!bytes) return nullptr;
    try {
      return XmlSerializer::FromXml<T>(*bytes);
    } catch (const std::exception& error) {
      LogTextAssetError(path, error);
      return nullptr;
    }
  }

  // Reads XML bytes as a T.
  template <SerializableRecord T>
  static std::shared_ptr<T> ReadXml(std::span<const std::uint8_t> bytes) {
    try {
      return XmlSerializer::FromXml<T>(bytes);
    } catch (const std::exception& error) {
      LogReadXmlError(error);
      return nullptr;
    }
  }

  // Writes `obj` as a binary object-graph document to the file `path`.
  template <SerializableRecord T>
  static bool BinarySerialize(const std::string& path, const T& obj) {
    try {
      WriteFile(path, NrbfWriter::Write(NrbfBinder::ToDocument(obj).Root()));
      return true;
    } catch (const std::exception& error) {
      LogBinarySerializeError(T::ClassName, error);
      return false;
    }
  }

  // Reads the text asset `path` as a binary object-graph document whose root must be a T.
  template <SerializableRecord T>
  static std::shared_ptr<T> BinaryDeserialize(const std::string& path) {
    const auto bytes = LoadTextAsset(path);
    if (!bytes) return nullptr;
    try {
      const NrbfDocument document = NrbfReader::ReadInPlace(std::span<const std::uint8_t>(*bytes));
      auto record = NrbfBinder::Bind<T>(document.Root(), bytes->size());
      if (!record) ThrowCastError(document.Root(), T::ClassName);
      return record;
    } catch (const std::exception& error) {
      LogTextAssetError(path, error);
      return nullptr;
    }
  }

 private:
  static void WriteFile(const std::string& path, std::span<const std::uint8_t> bytes);
  static std::vector<std::uint8_t> ReadExistingFile(const std::string& path);
  // The asset's bytes, or none after logging that there is no such text asset.
  static std::optional<std::vector<std::uint8_t>> LoadTextAsset(const std::string& path);
  [[noreturn]] static void ThrowCastError(const NrbfValue& root, std::string_view className);

  static void LogXmlSerializeError(std::string_view className, const std::exception& error);
  static void LogXmlDeserializeError(const std::string& path, const std::exception& error);
  static void LogReadXmlError(const std::exception& error);
  static void LogTextAssetError(const std::string& path, const std::exception& error);
  static void LogBinarySerializeError(std::string_view className, const std::exception& error);
};

}  // namespace DarozEzud
