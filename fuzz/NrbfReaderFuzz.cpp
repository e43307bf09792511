// Fuzz target for the binary object-graph reader. Whatever the input, reading either fails with
// SerializationException or gives a graph that renders, binds or fails cleanly, and writes back into
// a document that reads to the same content.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "assets/Asset2AbConfig.h"
#include "assets/Crc2ABConf.h"
#include "assets/ResFileConfig.h"
#include "hotupdate/FileVersionConf.h"
#include "util/NrbfBinder.h"
#include "util/NrbfJson.h"
#include "util/NrbfReader.h"
#include "util/NrbfWriter.h"

namespace {

using namespace DarozEzud;

template <class R>
void TryBind(const NrbfValue& root, std::size_t size) {
  try {
    NrbfBinder::Bind<R>(root, size);
  } catch (const SerializationException&) {
  }
}

// A rewritten document spells runs of empty slots more briefly than the input may have; the reader
// then allows fewer materialised slots, so only that refusal may differ.
bool IsSlotBudgetRefusal(const SerializationException& error) {
  return std::string(error.what()).find("can account for") != std::string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  NrbfDocument document;
  try {
    document = NrbfReader::Read(bytes);
  } catch (const SerializationException&) {
    return 0;
  }
  const NrbfValue& root = document.Root();
  TryBind<FileVersionConf>(root, size);
  TryBind<ResFileConfig>(root, size);
  TryBind<Asset2AbConfig>(root, size);
  TryBind<Crc2ABConf>(root, size);

  NrbfJson::Json rendering;
  bool rendered = true;
  try {
    rendering = NrbfJson::FromValue(root, size);
  } catch (const SerializationException&) {
    rendered = false;
  }

  const auto again = NrbfWriter::Write(root);
  NrbfDocument reread;
  try {
    reread = NrbfReader::Read(again);
  } catch (const SerializationException& error) {
    if (IsSlotBudgetRefusal(error)) return 0;
    std::abort();
  }
  if (rendered) {
    try {
      if (NrbfJson::FromValue(reread.Root(), size) != rendering) std::abort();
    } catch (const SerializationException&) {
      std::abort();
    }
  }
  return 0;
}
