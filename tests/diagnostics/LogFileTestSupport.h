#pragma once
// Reading what the log writers left on disk: buffer content, flushed files in name order, lines.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "diagnostics/LogBufferContent.h"
#include "diagnostics/LogFileUtil.h"
#include "diagnostics/MMFile.h"

namespace DzLogTest {

using DzTest::ReadFile;

// The fill level of a stream's buffer file on disk.
inline std::int32_t BufferPosition(const std::string& root, DarozEzud::LogType type) {
  const std::string bytes = ReadFile(DarozEzud::LogFileUtil::GetMemoryPath(type, root));
  if (bytes.size() < 8) return 0;
  return DarozEzud::MMFileHeader::Decode(reinterpret_cast<const unsigned char*>(bytes.data())).position;
}

// The whole lines of a stream's buffer file within the fill level on disk, as a reader takes them.
inline std::string BufferContent(const std::string& root, DarozEzud::LogType type) {
  const std::string bytes = ReadFile(DarozEzud::LogFileUtil::GetMemoryPath(type, root));
  if (bytes.size() < 8) return {};
  const auto header = DarozEzud::MMFileHeader::Decode(reinterpret_cast<const unsigned char*>(bytes.data()));
  std::string content(static_cast<std::size_t>(header.position), '\0');
  content.resize(DarozEzud::LogBufferContent::Compact(
      {reinterpret_cast<const std::uint8_t*>(bytes.data()) + 8, content.size()},
      reinterpret_cast<std::uint8_t*>(content.data())));
  return content;
}

// The stream's flushed files, oldest name first.
inline std::vector<std::string> FlushedFiles(const std::string& root, DarozEzud::LogType type) {
  std::vector<std::string> files;
  const std::string dir = DarozEzud::LogFileUtil::GetFileDirector(type, root);
  if (!std::filesystem::is_directory(dir)) return files;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) files.push_back(entry.path().string());
  std::sort(files.begin(), files.end(), [](const std::string& a, const std::string& b) {
    return std::stoll(std::filesystem::path(a).stem().string()) < std::stoll(std::filesystem::path(b).stem().string());
  });
  return files;
}

inline std::string FlushedContent(const std::string& root, DarozEzud::LogType type) {
  std::string content;
  for (const auto& file : FlushedFiles(root, type)) content += ReadFile(file);
  return content;
}

// The lines of a text that ends with a line end; a missing last line end shows as a last line "<torn>".
inline std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const auto end = text.find('\n', start);
    if (end == std::string::npos) {
      lines.push_back("<torn>" + text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

}  // namespace DzLogTest
