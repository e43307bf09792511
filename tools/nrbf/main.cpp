// dz-nrbf: looks into binary object-graph documents and makes them.
//   dz-nrbf dump FILE [--pretty]   prints the root object of FILE as one JSON document (indented with --pretty)
//   dz-nrbf write TYPE IN.json OUT  writes the record of class TYPE given as JSON into the document OUT
// The JSON shape is the same both ways: {"$type": full class name, then the members in declared order},
// lists as arrays of their counted elements, null as null.
#include <cstdio>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "ToolCommandLine.h"

#include "assets/Asset2AbConfig.h"
#include "assets/Crc2ABConf.h"
#include "assets/ResFileConfig.h"
#include "hotupdate/FileVersionConf.h"
#include "util/BinaryUtility.h"
#include "util/FileUtil.h"
#include "util/NrbfJson.h"
#include "util/NrbfReader.h"
#include "util/NrbfWriter.h"

namespace {

using namespace DarozEzud;

using Encoder = std::function<std::vector<std::uint8_t>(const NrbfJson::Json&)>;

// Chains the conversions for one record class: JSON to an R, R to a document, the document's root
// to bytes. The std::function hides R, so encoders of different classes fit in one map.
template <class R>
Encoder EncoderOf() {
  return [](const NrbfJson::Json& json) { return NrbfWriter::Write(NrbfBinder::ToDocument(*NrbfJson::ToRecord<R>(json)).Root()); };
}

// Built on first use and shared afterwards. A class added here also appears in the help text and
// in the unknown-type message, as both walk this map; the order is that of the names, not of these
// lines.
const std::map<std::string, Encoder>& Encoders() {
  static const std::map<std::string, Encoder> encoders{
      {std::string(FileVersionConf::ClassName), EncoderOf<FileVersionConf>()},
      {std::string(ResFileConfig::ClassName), EncoderOf<ResFileConfig>()},
      {std::string(Asset2AbConfig::ClassName), EncoderOf<Asset2AbConfig>()},
      {std::string(Crc2ABConf::ClassName), EncoderOf<Crc2ABConf>()},
  };
  return encoders;
}

// Status 1 marks a run that failed, apart from the 2 that Parse returns for a usage error.
int Fail(const std::string& message) {
  std::cerr << "dz-nrbf: " << message << "\n";
  return 1;
}

int Dump(const std::string& file, bool pretty) {
  // Two kinds of failure are told apart: an exception carries its own reason, while an empty
  // result is reported as a missing file.
  std::optional<FileUtil::Bytes> bytes;
  try {
    bytes = FileUtil::ReadAllBytes(file);
  } catch (const std::exception& error) {
    return Fail(file + ": " + error.what());
  }
  if (!bytes) return Fail(file + ": no such file");
  try {
    // The document is read from a view of the bytes, which stay alive until the function returns.
    const NrbfDocument document = NrbfReader::Read(std::span<const std::uint8_t>(*bytes));
    const NrbfJson::Json json = NrbfJson::FromValue(document.Root(), bytes->size());
    // Indented for reading; one line for tools that read it.
    std::cout << (pretty ? json.dump(2, ' ', true, NrbfJson::Json::error_handler_t::replace) : NrbfJson::Dump(json)) << "\n";
  } catch (const std::exception& error) {
    return Fail(file + ": " + error.what());
  }
  return 0;
}

// Works strictly in order: look up the type, open, parse, encode and only then write. An unknown
// type, bad JSON or a record that cannot be built therefore returns before the output file is
// touched.
int Write(const std::string& type, const std::string& input, const std::string& output) {
  const auto encoder = Encoders().find(type);
  if (encoder == Encoders().end()) {
    std::string known;
    for (const auto& [name, unused] : Encoders()) known += (known.empty() ? "" : ", ") + name;
    return Fail("unknown type '" + type + "'; known types: " + known);
  }
  std::ifstream in(input, std::ios::binary);
  if (!in) return Fail(input + ": cannot open the file");
  NrbfJson::Json json;
  try {
    json = NrbfJson::Json::parse(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  } catch (const std::exception& error) {
    return Fail(input + ": not JSON: " + error.what());
  }
  std::vector<std::uint8_t> document;
  try {
    document = encoder->second(json);
  } catch (const std::exception& error) {
    return Fail(input + ": " + error.what());
  }
  // Has its own try block so that the message names the output file; the earlier ones name the
  // input.
  try {
    BinaryUtility::WriteFile(output, document);
  } catch (const std::exception& error) {
    return Fail(output + ": " + error.what());
  }
  // Goes to stderr like the other messages of this command, leaving stdout empty.
  std::cerr << "wrote " << output << " (" << document.size() << " bytes)\n";
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Prints binary object-graph documents as JSON and writes the framework's records from JSON."};
  app.require_subcommand(1);

  std::string dumpFile;
  CLI::App* dump = app.add_subcommand("dump", "Print the root object of a document as one JSON document");
  dump->add_option("FILE", dumpFile, "The document")->required();
  bool pretty = false;
  dump->add_flag("--pretty", pretty, "Indent the JSON, one member a line");

  std::string type;
  std::string input;
  std::string output;
  std::string types;
  // Gathered before the subcommand is added, because the list becomes part of its description.
  for (const auto& [name, unused] : Encoders()) types += "\n  " + name;
  CLI::App* write = app.add_subcommand("write", "Write a record given as JSON into a document; TYPE is one of:" + types);
  write->add_option("TYPE", type, "Full class name of the record")->required();
  write->add_option("IN", input, "The JSON file")->required();
  write->add_option("OUT", output, "The document to write (replaced when it exists)")->required();

  if (const auto status = DzTools::ToolCommandLine::Parse(app, "dz-nrbf", argc, argv)) return *status;
  // require_subcommand(1) means one of the two was parsed; when it was not dump, the write
  // arguments are filled.
  if (dump->parsed()) return Dump(dumpFile, pretty);
  return Write(type, input, output);
}
