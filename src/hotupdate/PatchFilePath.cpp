#include "hotupdate/PatchFilePath.h"

#include <locale>
#include <stdexcept>

#include "core/GameConfigHelper.h"
#include "core/MacroDefine.h"
#include "host/Application.h"
#include "hotupdate/VersionCodeOps.h"
#include "util/FileUtil.h"

namespace DarozEzud {

namespace {

const std::ctype<wchar_t>& CaseMapping() {
  static const std::locale locale = [] {
    try {
      return std::locale("C.UTF-8");
    } catch (const std::runtime_error&) {
      return std::locale::classic();  // ASCII letters only
    }
  }();
  return std::use_facet<std::ctype<wchar_t>>(locale);
}

// Length of the well-formed UTF-8 sequence at `p`, or 0 when the bytes there are not one.
std::size_t SequenceLength(const unsigned char* p, std::size_t available) {
  const unsigned char lead = p[0];
  std::size_t length = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (length > available) return 0;
  if (p[1] < low || p[1] > high) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if (p[i] < 0x80 || p[i] > 0xBF) return 0;
  }
  return length;
}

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

bool IsUnreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~';
}

}  // namespace

std::string PatchFilePath::ResVersionPath() { return Host::Application::dataPath() + "/Resources/" + Version; }

std::string PatchFilePath::ResVersionFilesPath() {
  return Host::Application::dataPath() + "/Resources/" + VersionFile;
}

std::string PatchFilePath::AndroidPatchFolder() { return Host::Application::persistentDataPath() + "/Patches"; }

std::string PatchFilePath::GetPatchFile(std::string_view path) {
  return AndroidPatchFolder() + "/" + ToLowerName(path);
}

std::string PatchFilePath::GetStreamFile(std::string_view path) { return StreamPath() + "/" + ToLowerName(path); }

std::string PatchFilePath::LocalVersionPath() { return GetPatchFile(Version); }
std::string PatchFilePath::ServerVersionPath() { return GetPatchFile(ServerVersion); }
std::string PatchFilePath::LocalFilePath() { return GetPatchFile(VersionFile); }
std::string PatchFilePath::ServerVersionFilePath() { return GetPatchFile(ServerVersionFile); }

std::string PatchFilePath::FileListPath() {
  std::string downloaded = ServerVersionFilePath();
  return FileUtil::Exists(downloaded) ? downloaded : LocalFilePath();
}

std::string PatchFilePath::GetServerResFile(std::string_view filePath) {
  std::string url = GameConfigHelper::ResServerUrl;
  url += '/';
  url += EncodeUrlPath(GameConfigHelper::Product);
  url += "/Resources/";
  url += EncodeUrlPath(EnvironmentFolder());
  url += '/';
  url += EncodeUrlPath(GameConfigHelper::Channel);
  url += '/';
  url += EncodeUrlPath(GetRunTimePlatform());
  url += '/';
  url += EncodeUrlPath(filePath);
  return url;
}

std::string PatchFilePath::ServerVersionUrl() { return GetServerResFile(Version); }

std::string PatchFilePath::GetServerResVersionFileUrl(const VersionCode& version) {
  return GetServerResFile(ToString(version) + "/" + VersionFile);
}

std::string PatchFilePath::GetServerAssetFileUrl(const FileVersionData& file) {
  const std::string version = file.Version ? ToString(*file.Version) : std::string(VersionCodeDefine::Default);
  return GetServerResFile(version + "/Assets/" + file.Name);
}

std::string PatchFilePath::EnvironmentFolder() {
  return MacroDefine::IsRelease() && !MacroDefine::IsEditor() ? "Release" : "Test";
}

std::string PatchFilePath::GetRunTimePlatform() {
  if (MacroDefine::IsAndroid()) return "Android";
  if (MacroDefine::IsiOS()) return "IOS";
  if (MacroDefine::IsStandaloneWin()) return "StandaloneWindows64";
  if (MacroDefine::IsEditorWin()) return "WindowEditor";
  return {};
}

std::string PatchFilePath::StreamPath() {
  if (MacroDefine::IsEditor()) return Host::Application::dataPath() + "/../AssetBundle/" + GetRunTimePlatform();
  return Host::Application::streamingAssetsPath() + "/" + GetRunTimePlatform();
}

std::string PatchFilePath::EncodeUrlPath(std::string_view piece) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string encoded;
  encoded.reserve(piece.size());
  for (const char raw : piece) {
    const auto c = static_cast<unsigned char>(raw);
    if (IsUnreserved(c) || c == '/') {
      encoded += raw;
    } else {
      encoded += '%';
      encoded += kHex[c >> 4];
      encoded += kHex[c & 0x0F];
    }
  }
  return encoded;
}

std::string PatchFilePath::UnsafeNameReason(std::string_view name) {
  if (name.empty()) return "the name is empty";
  if (name.find('\0') != std::string_view::npos) return "the name contains a NUL character";
  if (name.find('\\') != std::string_view::npos) return "the name contains a backslash";
  if (name.front() == '/') return "the name is an absolute path";
  const auto first = static_cast<unsigned char>(name[0]);
  const bool letter = (first >= 'A' && first <= 'Z') || (first >= 'a' && first <= 'z');
  if (name.size() >= 2 && letter && name[1] == ':') return "the name starts with a drive prefix";
  bool namesFile = false;
  std::size_t start = 0;
  while (start <= name.size()) {
    std::size_t end = name.find('/', start);
    if (end == std::string_view::npos) end = name.size();
    const std::string_view segment = name.substr(start, end - start);
    if (segment == "..") return "the name has a \"..\" segment";
    if (!segment.empty() && segment != ".") namesFile = true;
    start = end + 1;
  }
  if (!namesFile) return "the name names no file";
  return {};
}

std::string PatchFilePath::ToLowerName(std::string_view name) {
  const std::ctype<wchar_t>& mapping = CaseMapping();
  std::string lower;
  lower.reserve(name.size());
  const auto* p = reinterpret_cast<const unsigned char*>(name.data());
  std::size_t i = 0;
  while (i < name.size()) {
    if (p[i] < 0x80) {
      lower += static_cast<char>(p[i] >= 'A' && p[i] <= 'Z' ? p[i] + ('a' - 'A') : p[i]);
      ++i;
      continue;
    }
    const std::size_t length = SequenceLength(p + i, name.size() - i);
    if (length == 0) {
      lower += static_cast<char>(p[i]);
      ++i;
      continue;
    }
    char32_t c = p[i] & (0xFF >> (length + 1));
    for (std::size_t k = 1; k < length; ++k) c = (c << 6) | (p[i + k] & 0x3F);
    AppendUtf8(lower, static_cast<char32_t>(mapping.tolower(static_cast<wchar_t>(c))));
    i += length;
  }
  return lower;
}

}  // namespace DarozEzud
