#include "util/FileUtil.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <locale>

#include "util/AtomicFile.h"
#include "util/DirectoryListing.h"
#include "util/DirectoryUtil.h"
#include "util/FileSystemError.h"

namespace DarozEzud {
namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";

FileUtil::Bytes ReadWhole(const std::string& path) {
  FileStream stream(path, FileMode::Open, FileAccess::Read, FileShare::Read);
  // The reported length is only a first guess. A 10-byte file fills the buffer, which then grows
  // by 65536 so that a further read can return 0 and confirm the end; the final resize trims it
  // back to 10.
  FileUtil::Bytes bytes(static_cast<std::size_t>(stream.Length()));
  std::size_t filled = 0;
  while (true) {
    // A file that grows while it is read is read to its end.
    if (filled == bytes.size()) bytes.resize(bytes.size() + (1 << 16));
    const std::size_t got = stream.Read(std::span<std::uint8_t>(bytes.data() + filled, bytes.size() - filled));
    if (got == 0) break;
    filled += got;
  }
  bytes.resize(filled);
  return bytes;
}

// The UTF-8 unit at `p`: a whole valid sequence (`valid` set) or, when the bytes are not valid there,
// the longest start of a sequence that they do form (at least one byte), which counts as one error.
std::size_t Utf8Unit(const unsigned char* p, std::size_t available, bool& valid) {
  valid = false;
  const unsigned char lead = p[0];
  if (lead < 0x80) {
    valid = true;
    return 1;
  }
  std::size_t length = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  // C0 and C1 are left out because they could only encode ASCII in two bytes. They and stray
  // continuation bytes end in the one-byte error below.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    // A smaller second byte would encode a value that fits in two bytes: E0 9F BF would be U+07FF.
    // The F0 limit below rules out overlong four-byte forms in the same way.
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;  // no UTF-16 surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;  // nothing beyond U+10FFFF
  } else {
    return 1;
  }
  for (std::size_t i = 1; i < length; ++i) {
    if (i >= available) return i;
    const unsigned char next = p[i];
    // The offending byte is not consumed. For E2 82 41 this returns 2, so E2 82 is one error and
    // 41 is then read as "A".
    if (next < (i == 1 ? low : 0x80) || next > (i == 1 ? high : 0xBF)) return i;
  }
  valid = true;
  return length;
}

// The bytes as UTF-8 text: a leading byte-order mark is dropped and each invalid unit becomes one
// U+FFFD, as the platform's decoder does, so that callers always get valid text.
std::string DecodeUtf8(const FileUtil::Bytes& bytes) {
  std::string_view raw(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  if (raw.starts_with(kUtf8Bom)) raw.remove_prefix(kUtf8Bom.size());
  std::string text;
  text.reserve(raw.size());
  const auto* p = reinterpret_cast<const unsigned char*>(raw.data());
  std::size_t i = 0;
  while (i < raw.size()) {
    bool valid = false;
    const std::size_t length = Utf8Unit(p + i, raw.size() - i, valid);
    if (valid) {
      text.append(raw.data() + i, length);
    } else {
      text += kReplacementCharacter;
    }
    i += length;
  }
  return text;
}

std::string NameWithoutExtension(std::string_view name) {
  // Only the last dot counts: "a.tar.gz" gives "a.tar", and ".cfg" gives an empty name.
  const std::size_t dot = name.rfind('.');
  return std::string(dot == std::string_view::npos ? name : name.substr(0, dot));
}

const std::ctype<wchar_t>& CaseMapping() {
  // The locale is static because the returned facet reference is valid only while a locale holding
  // it exists. Its constructor throws when the system lacks the named locale.
  static const std::locale locale = [] {
    try {
      return std::locale("C.UTF-8");
    } catch (const std::runtime_error&) {
      return std::locale::classic();  // ASCII letters only
    }
  }();
  return std::use_facet<std::ctype<wchar_t>>(locale);
}

// Expects a code point of at most U+10FFFF. U+00E9 becomes C3 A9: the upper bits go into the lead
// byte and each following byte carries six more.
void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

void LowerFileName(const std::string& path) {
  const std::filesystem::path current(path);
  const std::string name = current.filename().string();
  const std::string lower = FileUtil::ToLowerName(name);
  // An unchanged name has to stop here, or the no-replace rename would find the file itself in the
  // way.
  if (lower == name) return;
  const std::string target = (current.parent_path() / lower).string();
  // If "readme.txt" already exists, renaming "README.txt" fails instead of overwriting it, and the
  // error names the target.
  if (::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) return;
  if (errno != EINVAL && errno != ENOSYS) FileSystemError::ThrowLast(errno == EEXIST ? target : path);
  // File systems without a no-replace rename: check, then rename.
  struct stat info {};
  // lstat also sees a link whose target is missing; stat would report that name as free and the
  // rename would replace the link.
  if (::lstat(target.c_str(), &info) == 0) FileSystemError::Throw(EEXIST, target);
  if (::rename(path.c_str(), target.c_str()) != 0) FileSystemError::ThrowLast(path);
}

template <class Emit>
void Search(const std::string& folder, std::string_view filter, const Emit& emit) {
  const DirectoryListing listing = DirectoryListing::Of(folder);
  for (const DirectoryListing::Entry& file : listing.files) {
    if (filter.empty() || std::string_view(file.name).ends_with(filter)) emit(file);
  }
  for (const DirectoryListing::Entry& dir : listing.directories) {
    if (DirectoryListing::Enters(dir)) Search(dir.path, filter, emit);
  }
}

}  // namespace

std::string FileUtil::ToLowerName(std::string_view name) {
  const std::ctype<wchar_t>& mapping = CaseMapping();
  std::string lower;
  lower.reserve(name.size());
  const auto* p = reinterpret_cast<const unsigned char*>(name.data());
  std::size_t i = 0;
  while (i < name.size()) {
    bool valid = false;
    const std::size_t length = Utf8Unit(p + i, name.size() - i, valid);
    // Invalid bytes are copied unchanged, so a name that is not UTF-8 is not damaged. A valid unit
    // of length 1 is ASCII and needs no decoding.
    if (!valid || length == 1) {
      lower.append(name.data() + i, length);
      if (valid) lower.back() = static_cast<char>(mapping.tolower(static_cast<wchar_t>(p[i])));
      i += length;
      continue;
    }
    // The shift strips the length marker from the lead byte, leaving 5, 4 or 3 bits for lengths 2,
    // 3 and 4. For C3 89 that is 3, then 3 * 64 + 9 = C9, whose lower case E9 is written as C3 A9.
    char32_t c = p[i] & (0xFF >> (length + 1));
    for (std::size_t k = 1; k < length; ++k) c = (c << 6) | (p[i + k] & 0x3F);
    AppendUtf8(lower, static_cast<char32_t>(mapping.tolower(static_cast<wchar_t>(c))));
    i += length;
  }
  return lower;
}

bool FileUtil::Exists(const std::string& path) {
  struct stat info {};
  // Directories do not count as files, and any failure of stat, such as denied access to a parent,
  // also reads as false.
  return !path.empty() && ::stat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

void FileUtil::Delete(const std::string& path) {
  if (!Exists(path)) return;
  // A file that vanished after the check is already in the wanted state, so ENOENT is no error.
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) FileSystemError::ThrowLast(path);
}

void FileUtil::MoveFile(const std::string& source, const std::string& dest) {
  // A missing source is silently ignored, while an existing destination file is replaced by the
  // rename.
  if (!Exists(source)) return;
  if (::rename(source.c_str(), dest.c_str()) == 0) return;
  // The source was just seen, so ENOENT points to a missing directory of the destination, and the
  // error names that path.
  if (errno != EXDEV) FileSystemError::ThrowLast(errno == ENOENT ? dest : source);
  // Another file system: copy into place, then remove the source.
  AtomicFile::Copy(source, dest);
  if (::unlink(source.c_str()) != 0 && errno != ENOENT) FileSystemError::ThrowLast(source);
}

std::unique_ptr<FileStream> FileUtil::OpenWrite(const std::string& path) {
  // Existing content is kept and writing starts at offset 0: 3 bytes written over a 10-byte file
  // leave the last 7 in place. Callers that want a shorter file must set the length.
  return std::make_unique<FileStream>(path, FileMode::OpenOrCreate, FileAccess::Write, FileShare::None);
}

void FileUtil::WriteFile(const std::string& savePath, std::string_view content) {
  const std::filesystem::path parent = std::filesystem::path(savePath).parent_path();
  // A bare file name has no parent part, so there is nothing to create. The byte overload below
  // does not do this step.
  if (!parent.empty()) DirectoryUtil::Create(parent.string());
  AtomicFile::Write(savePath, std::span(reinterpret_cast<const std::uint8_t*>(content.data()), content.size()));
}

void FileUtil::WriteFile(const std::string& savePath, std::span<const std::uint8_t> bytes) {
  AtomicFile::Write(savePath, bytes);
}

std::string FileUtil::ReadAllText(const std::string& filePath) { return DecodeUtf8(ReadWhole(filePath)); }

std::string FileUtil::ReadFile(const std::string& filePath) {
  // A missing file is created empty, so the result is empty text rather than an error. Its
  // directory must already exist.
  if (!Exists(filePath)) FileStream(filePath, FileMode::OpenOrCreate, FileAccess::Write).Close();
  return ReadAllText(filePath);
}

std::optional<FileUtil::Bytes> FileUtil::ReadAllBytes(const std::string& filePath) {
  // No value means a missing file; an empty file gives an empty vector.
  if (!Exists(filePath)) return std::nullopt;
  return ReadWhole(filePath);
}

std::optional<std::vector<std::string>> FileUtil::ReadAllLines(const std::string& path) {
  if (!Exists(path)) return std::nullopt;
  const std::string text = ReadAllText(path);
  std::vector<std::string> lines;
  std::size_t start = 0;
  // CR, LF and CR LF each end a line, and a final line break adds no empty line: "a\r\n\nb\n"
  // gives "a", "" and "b".
  while (start < text.size()) {
    const std::size_t end = text.find_first_of("\r\n", start);
    if (end == std::string::npos) {
      lines.emplace_back(text, start);
      break;
    }
    lines.emplace_back(text, start, end - start);
    // CR LF is skipped as one break; stepping by 1 would produce an extra empty line.
    start = end + ((text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ? 2 : 1);
  }
  return lines;
}

void FileUtil::SearchAllFile(const std::string& folder, std::string_view filter, const NameAction& onAction) {
  Search(folder, filter, [&onAction](const DirectoryListing::Entry& file) {
    if (onAction) onAction(NameWithoutExtension(file.name), file.path);
  });
}

void FileUtil::SearchAllFile(const std::string& folder, std::string_view filter, const EntryAction& onAction) {
  Search(folder, filter, [&onAction](const DirectoryListing::Entry& file) {
    // Each file is examined again when its turn comes, so one that has disappeared since the
    // listing throws and stops the search.
    if (onAction) onAction(FileEntry::Describe(file.path));
  });
}

void FileUtil::FileName2Lower(const std::string& path) {
  if (Exists(path)) {
    LowerFileName(path);
  } else if (DirectoryUtil::Exists(path)) {
    FileName2Lower(DirectoryEntry::Describe(path));
  } else {
    std::fputs("wrong", stdout);
    std::fflush(stdout);
  }
}

void FileUtil::FileName2Lower(const DirectoryEntry& dir) {
  const DirectoryListing listing = DirectoryListing::Of(dir.FullName);
  for (const DirectoryListing::Entry& file : listing.files) LowerFileName(file.path);
  for (const DirectoryListing::Entry& sub : listing.directories) {
    if (DirectoryListing::Enters(sub)) FileName2Lower(DirectoryEntry::Describe(sub.path));
  }
}

}  // namespace DarozEzud
