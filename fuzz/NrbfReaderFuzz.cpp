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
#include "util/NrbfStreamBinder.h"
#include "util/NrbfWriter.h"

namespace {

using namespace DarozEzud;

// Binding straight from the bytes either gives up or gives what the document model binds, shared
// objects and strings included: both records write the same document.
template <class R>
void TryBind(const NrbfValue& root, std::span<const std::uint8_t> bytes) {
  const auto streamed = NrbfStreamBinder::Bind<R>(bytes);
  std::shared_ptr<R> bound;
  try {
    bound = NrbfBinder::Bind<R>(root, bytes.size());
  } catch (const SerializationException&) {
    if (streamed) std::abort();
    return;
  }
  if (!streamed) return;
  if (!bound || NrbfWriter::Write(NrbfBinder::ToDocument(*streamed).Root()) != NrbfWriter::Write(NrbfBinder::ToDocument(*bound).Root())) {
    std::abort();
  }
}

// Binding straight from the bytes of a document the model refuses must give up too.
template <class R>
void StreamMustGiveUp(std::span<const std::uint8_t> bytes) {
  if (NrbfStreamBinder::Bind<R>(bytes)) std::abort();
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
    StreamMustGiveUp<FileVersionConf>(bytes);
    StreamMustGiveUp<ResFileConfig>(bytes);
    return 0;
  }
  const NrbfValue& root = document.Root();
  TryBind<FileVersionConf>(root, bytes);
  TryBind<ResFileConfig>(root, bytes);
  TryBind<Asset2AbConfig>(root, bytes);
  TryBind<Crc2ABConf>(root, bytes);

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
