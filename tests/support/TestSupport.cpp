/*
 * Gives tests scratch directories, a recorder of console output and access to files. A capture
 * keeps its lines in a mutex-guarded block that the installed sink reaches through a weak pointer,
 * so a sink called after the capture has died drops the text. Readers get copies made under the
 * lock. Each capture puts back the sink it replaced, so nested captures must end in reverse order.
 */
#include "TestSupport.h"

#include <fstream>
#include <iterator>
#include <mutex>
#include <random>

namespace DzTest {

TempDir::TempDir() {
  std::random_device device;
  std::mt19937_64 random(device());
  for (;;) {
    _path = std::filesystem::temp_directory_path() / ("dz-test-" + std::to_string(random()));
    // create_directory returns false when the directory already exists, so a name in use leads to
    // another draw; real failures throw and end the loop.
    if (std::filesystem::create_directory(_path)) break;
  }
}

TempDir::~TempDir() {
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(_path, ignored);
}

std::string TempDir::Write(const std::string& relative, const std::string& content) const {
  std::filesystem::path file = _path / relative;
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << content;
  return file.string();
}

struct ConsoleCapture::Shared {
  mutable std::mutex lock;  // guards lines
  std::vector<ConsoleLine> lines;
};

ConsoleCapture::ConsoleCapture() : _shared(std::make_shared<Shared>()) {
  std::weak_ptr<Shared> weak = _shared;
  _previous = Host::Console::SetSink([weak](Host::LogSeverity severity, std::string_view text) {
    if (auto shared = weak.lock()) {
      std::lock_guard guard(shared->lock);
      shared->lines.push_back({severity, std::string(text)});
    }
  });
}

ConsoleCapture::~ConsoleCapture() { Host::Console::SetSink(_previous); }

std::vector<ConsoleLine> ConsoleCapture::Lines() const {
  std::lock_guard guard(_shared->lock);
  return _shared->lines;
}

std::vector<std::string> ConsoleCapture::Texts() const {
  std::vector<std::string> texts;
  for (auto& line : Lines()) texts.push_back(line.text);
  return texts;
}

bool ConsoleCapture::Contains(const std::string& fragment) const {
  for (auto& line : Lines()) {
    if (line.text.find(fragment) != std::string::npos) return true;
  }
  return false;
}

void ConsoleCapture::Clear() {
  std::lock_guard guard(_shared->lock);
  _shared->lines.clear();
}

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string FixturePath(const std::string& relative) { return std::string(DZ_FIXTURES_DIR) + "/" + relative; }

}  // namespace DzTest
