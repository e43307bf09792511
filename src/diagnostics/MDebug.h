#pragma once
// Console output for game code in editor and debug builds; call it through the DZ_EDITOR_* macros so
// that other builds drop the call and its arguments.
#include <span>
#include <string_view>

#include "util/StringFormat.h"

namespace DarozEzud {

class MDebug {
 public:
  template <class... A>
  static void EditorDebug(std::string_view format, const A&... args) { Write(0, format, args...); }
  template <class... A>
  static void EditorWarning(std::string_view format, const A&... args) { Write(1, format, args...); }
  template <class... A>
  static void EditorError(std::string_view format, const A&... args) { Write(2, format, args...); }

 private:
  template <class... A>
  static void Write(int severity, std::string_view format, const A&... args) {
    const FormatArg list[] = {FormatArg(args)..., FormatArg()};
    WriteFormatted(severity, format, std::span<const FormatArg>(list, sizeof...(A)));
  }
  // Without arguments the format is written unchanged.
  static void WriteFormatted(int severity, std::string_view format, std::span<const FormatArg> args);
};

}  // namespace DarozEzud

#if defined(DZ_EDITOR) || defined(DEBUG)
#define DZ_EDITOR_DEBUG(...) ::DarozEzud::MDebug::EditorDebug(__VA_ARGS__)
#define DZ_EDITOR_WARNING(...) ::DarozEzud::MDebug::EditorWarning(__VA_ARGS__)
#define DZ_EDITOR_ERROR(...) ::DarozEzud::MDebug::EditorError(__VA_ARGS__)
#else
#define DZ_EDITOR_DEBUG(...) \
  do {                       \
    if (false) {             \
      ::DarozEzud::MDebug::EditorDebug(__VA_ARGS__); \
    }                        \
  } while (0)
#define DZ_EDITOR_WARNING(...) \
  do {                         \
    if (false) {               \
      ::DarozEzud::MDebug::EditorWarning(__VA_ARGS__); \
    }                          \
  } while (0)
#define DZ_EDITOR_ERROR(...) \
  do {                       \
    if (false) {             \
      ::DarozEzud::MDebug::EditorError(__VA_ARGS__); \
    }                        \
  } while (0)
#endif
