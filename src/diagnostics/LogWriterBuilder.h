#pragma once
// Builds one stream's writer in steps (buffer, formatter, writer) for the director.
#include <memory>
#include <string>

#include "diagnostics/ILogFileFormatting.h"
#include "diagnostics/ILogWritable.h"
#include "diagnostics/MMFile.h"

namespace DarozEzud {

class LogWriterBuilder {
 public:
  // `logRoot` holds the stream's buffer file and its directory of flushed files.
  explicit LogWriterBuilder(std::string logRoot) : _logRoot(std::move(logRoot)) {}
  virtual ~LogWriterBuilder() = default;

  virtual void BuildMMFile() = 0;
  virtual void BuildLogWriter() = 0;
  void BuildFormater();
  std::unique_ptr<ILogWritable> GetProduct() { return std::move(_writer); }

 protected:
  std::string _logRoot;
  std::unique_ptr<ILogWritable> _writer;
  std::unique_ptr<MMFile> _mmfile;
  std::shared_ptr<ILogFileFormatting> _formatter;
};

}  // namespace DarozEzud
