#pragma once
// Helpers shared by the test suites: scratch directories, reading files back and console capture.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "host/platform/Console.h"

namespace DzTest {

// A fresh directory under the system's temp folder, removed with everything in it when the object dies.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return _path; }
  std::string str() const { return _path.string(); }
  // Writes a file below the directory (parents created) and returns its full path.
  std::string Write(const std::string& relative, const std::string& content) const;

 private:
  std::filesystem::path _path;
};

struct ConsoleLine {
  Host::LogSeverity severity;
  std::string text;
};

// Collects every console line written while it lives; restores the previous sink afterwards.
class ConsoleCapture {
 public:
  ConsoleCapture();
  ~ConsoleCapture();
  ConsoleCapture(const ConsoleCapture&) = delete;
  ConsoleCapture& operator=(const ConsoleCapture&) = delete;

  std::vector<ConsoleLine> Lines() const;
  std::vector<std::string> Texts() const;
  bool Contains(const std::string& fragment) const;
  void Clear();

 private:
  struct Shared;
  std::shared_ptr<Shared> _shared;
  Host::Console::Sink _previous;
};

// A file's bytes, as they are; empty when it cannot be read.
std::string ReadFile(const std::filesystem::path& path);

// Path of a file in the fixtures folder of the tests (data made outside this project).
std::string FixturePath(const std::string& relative);

}  // namespace DzTest
