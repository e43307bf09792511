#pragma once
// Reads and writes binary object-graph documents of serialisable records (util/NrbfRecord.h): the file
// list, the resource list and the asset-to-bundle table are such documents. Failures are logged and
// give a neutral result; nothing is raised to the caller.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "util/NrbfBinder.h"
#include "util/NrbfFileSource.h"
#include "util/NrbfReader.h"
#include "util/NrbfStreamBinder.h"
#include "util/NrbfWriter.h"

namespace DarozEzud {

class BinaryUtility {
 public:
  // The record of type T that `bytes` hold, read from the start. A document whose root is of another
  // class gives null without a log line; a damaged document logs "BinaryUtility error : " + the fault.
  template <SerializableRecord T>
  static std::shared_ptr<T> Read(std::span<const std::uint8_t> bytes) {
    try {
      if (auto record = NrbfStreamBinder::Bind<T>(bytes)) return record;
      return ReadModel<T>(bytes);
    } catch (const std::exception& error) {
      LogReadError(error);
      return nullptr;
    }
  }
  template <SerializableRecord T>
  static std::shared_ptr<T> Read(std::span<const std::byte> bytes) {
    return Read<T>(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
  }

  // The same for the whole content of a file; a missing file gives null without a log line. The file
  // is streamed into the records; only a document the stream binder leaves to the model is read whole.
  template <SerializableRecord T>
  static std::shared_ptr<T> Read(const std::string& filePath) {
    try {
      {
        const std::unique_ptr<NrbfFileSource> source = OpenSource(filePath);
        if (!source) return nullptr;
        if (auto record = NrbfStreamBinder::Bind<T>(source->Start(), source.get(), source->Size())) return record;
      }
      const std::optional<std::vector<std::uint8_t>> bytes = ReadFile(filePath);
      if (!bytes) return nullptr;
      return ReadModel<T>(*bytes);
    } catch (const std::exception& error) {
      LogReadError(error);
      return nullptr;
    }
  }

  // Writes `data` as a document to `filePath` (created, or emptied when it exists); a failure is logged.
  template <SerializableRecord T>
  static void Write(const std::string& filePath, const T& data) {
    try {
      WriteFile(filePath, NrbfWriter::Write(NrbfBinder::ToDocument(data).Root()));
    } catch (const std::exception& error) {
      LogWriteError(error);
    }
  }

  // Files written by the serialisation utilities are created or truncated, opened for reading and
  // writing with both shared, and closed before the call returns, also on failure.
  static void WriteFile(const std::string& filePath, std::span<const std::uint8_t> bytes);

 private:
  template <SerializableRecord T>
  static std::shared_ptr<T> ReadModel(std::span<const std::uint8_t> bytes) {
    const NrbfDocument document = NrbfReader::ReadInPlace(bytes);
    return NrbfBinder::Bind<T>(document.Root(), bytes.size());
  }
  // The file's source, or null when there is no file.
  static std::unique_ptr<NrbfFileSource> OpenSource(const std::string& filePath);
  static std::optional<std::vector<std::uint8_t>> ReadFile(const std::string& filePath);
  static void LogReadError(const std::exception& error);
  static void LogWriteError(const std::exception& error);
};

}  // namespace DarozEzud
