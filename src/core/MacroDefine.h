#pragma once
// The build flags of the code that includes this header, and the names of the symbols that set them.
// The flavour (release, debug, profiler, editor, assertions) and the platform are chosen by CMake
// options; game code built against the package picks its own.
//
// A build that passes DEBUG, PROFILER or M_ASSERT as a macro (-DDEBUG) has each of them redefined here
// to expand to its own name, so that #ifdef and defined() still see the symbol while MacroDefine::DEBUG
// still names the constant below (a value test such as "#if DEBUG" is therefore not supported).
#ifdef DEBUG
#undef DEBUG
#define DEBUG DEBUG
#endif
#ifdef PROFILER
#undef PROFILER
#define PROFILER PROFILER
#endif
#ifdef M_ASSERT
#undef M_ASSERT
#define M_ASSERT M_ASSERT
#endif

namespace DarozEzud {

class MacroDefine {
 public:
  static constexpr const char* RELEASE = "FINAL_RELEASE";
  static constexpr const char* DEBUG = "DEBUG";
  static constexpr const char* PROFILER = "PROFILER";
  static constexpr const char* M_ASSERT = "M_ASSERT";
  static constexpr const char* EDITOR = "DZ_EDITOR";
  static constexpr const char* EDITOR_WIN = "DZ_EDITOR_WIN";
  static constexpr const char* EDITOR_OSX = "DZ_EDITOR_OSX";
  static constexpr const char* STANDALONE = "DZ_STANDALONE";
  static constexpr const char* STANDALONE_WIN = "DZ_STANDALONE_WIN";
  static constexpr const char* STANDALONE_OSX = "DZ_STANDALONE_OSX";

  static constexpr bool IsEditor() { return Defined(kEditor); }
  static constexpr bool IsEditorWin() { return Defined(kEditorWin); }
  static constexpr bool IsEditorOSX() { return Defined(kEditorOsx); }
  static constexpr bool IsStandalone() { return Defined(kStandalone); }
  static constexpr bool IsStandaloneWin() { return Defined(kStandaloneWin); }
  static constexpr bool IsStandaloneOSX() { return Defined(kStandaloneOsx); }
  static constexpr bool IsAndroid() { return Defined(kAndroid); }
  static constexpr bool IsiOS() { return Defined(kIos); }
  static constexpr bool IsRelease() { return Defined(kRelease); }
  static constexpr bool IsDebug() { return Defined(kDebug); }

 private:
  static constexpr bool Defined(int flag) { return flag != 0; }
#if defined(DZ_EDITOR)
  static constexpr int kEditor = 1;
#else
  static constexpr int kEditor = 0;
#endif
#if defined(DZ_EDITOR_WIN)
  static constexpr int kEditorWin = 1;
#else
  static constexpr int kEditorWin = 0;
#endif
#if defined(DZ_EDITOR_OSX)
  static constexpr int kEditorOsx = 1;
#else
  static constexpr int kEditorOsx = 0;
#endif
#if defined(DZ_STANDALONE)
  static constexpr int kStandalone = 1;
#else
  static constexpr int kStandalone = 0;
#endif
#if defined(DZ_STANDALONE_WIN)
  static constexpr int kStandaloneWin = 1;
#else
  static constexpr int kStandaloneWin = 0;
#endif
#if defined(DZ_STANDALONE_OSX)
  static constexpr int kStandaloneOsx = 1;
#else
  static constexpr int kStandaloneOsx = 0;
#endif
#if defined(DZ_ANDROID)
  static constexpr int kAndroid = 1;
#else
  static constexpr int kAndroid = 0;
#endif
#if defined(DZ_IOS)
  static constexpr int kIos = 1;
#else
  static constexpr int kIos = 0;
#endif
#if defined(FINAL_RELEASE)
  static constexpr int kRelease = 1;
#else
  static constexpr int kRelease = 0;
#endif
#if defined(DEBUG)
  static constexpr int kDebug = 1;
#else
  static constexpr int kDebug = 0;
#endif
};

}  // namespace DarozEzud
