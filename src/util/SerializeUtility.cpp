/*
 * Does the untyped work behind the serialisation templates: whole-file reading and writing, text
 * asset loading through an installed callback, and the error log lines. File trouble travels as an
 * exception, which the public operations turn into a log line and a neutral result; an absent
 * asset is logged here and comes back as an empty optional. The callback is the one piece of state
 * kept between calls, and a mutex guards it.
 */
#include "util/SerializeUtility.h"

#include <mutex>

#include "diagnostics/Log.h"
#include "util/BinaryUtility.h"
#include "util/FileStream.h"

namespace DarozEzud {

namespace {

// Guards the loader: the operations may run on any thread while the asset module installs it.
std::mutex loaderMutex;
SerializeUtility::TextAssetLoader loader;

}  // namespace

void SerializeUtility::SetTextAssetLoader(TextAssetLoader textAssetLoader) {
  std::lock_guard lock(loaderMutex);
  loader = std::move(textAssetLoader);
}

std::any SerializeUtility::XmlDeserialize(const std::string& path, const XmlSerializer& type) {
  try {
    return type.Deserialize(ReadExistingFile(path));
  } catch (const std::exception& error) {
    LogXmlDeserializeError(path, error);
    return {};
  }
}

void SerializeUtility::WriteFile(const std::string& path, std::span<const std::uint8_t> bytes) {
  BinaryUtility::WriteFile(path, bytes);
}

std::vector<std::uint8_t> SerializeUtility::ReadExistingFile(const std::string& path) {
  FileStream stream(path, FileMode::Open, FileAccess::ReadWrite, FileShare::ReadWrite);
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(stream.Length()));
  std::size_t filled = 0;
  while (filled < bytes.size()) {
    const std::size_t read = stream.Read(std::span<std::uint8_t>(bytes).subspan(filled));
    // The stream ended before the length taken above, as when the file shrinks meanwhile; without
    // this the loop would not finish.
    if (read == 0) break;
    filled += read;
  }
  // Drops the unfilled tail, so callers see just the bytes that were read.
  bytes.resize(filled);
  stream.Close();
  return bytes;
}

std::optional<std::vector<std::uint8_t>> SerializeUtility::LoadTextAsset(const std::string& path) {
  TextAssetLoader load;
  {
    std::lock_guard lock(loaderMutex);
    // Copied under the lock and called after its release, so a slow load does not hold up other
    // threads and a loader may itself install another.
    load = loader;
  }
  std::optional<std::vector<std::uint8_t>> bytes;
  if (load) bytes = load(path);
  if (!bytes) DZ_LOG_ERROR("cant load TextAsset: {0}", path);
  return bytes;
}

void SerializeUtility::ThrowCastError(const NrbfValue& root, std::string_view className) {
  const std::string actual = root.IsObject() ? root.AsObject().Class().Name : root.IsString() ? "System.String" : "System.Array";
  throw InvalidCastException("Unable to cast object of type '" + actual + "' to type '" + std::string(className) + "'.");
}

void SerializeUtility::LogXmlSerializeError(std::string_view className, const std::exception& error) {
  DZ_LOG_ERROR("此类无法转换成xml {0},{1}", className, Log::ParseException(error));
}

void SerializeUtility::LogXmlDeserializeError(const std::string& path, const std::exception& error) {
  DZ_LOG_ERROR("此xml无法转成二进制: {0},{1}", path, Log::ParseException(error));
}

void SerializeUtility::LogReadXmlError(const std::exception& error) {
  DZ_LOG_ERROR("ReadXml exception : {0}", Log::ParseException(error));
}

void SerializeUtility::LogTextAssetError(const std::string& path, const std::exception& error) {
  DZ_LOG_ERROR("load TextAsset exception: {0},{1}", path, Log::ParseException(error));
}

void SerializeUtility::LogBinarySerializeError(std::string_view className, const std::exception& error) {
  DZ_LOG_ERROR("此类无法转换成二进制 {0},{1}", className, Log::ParseException(error));
}

}  // namespace DarozEzud
