#pragma once
// Sampling marks for start-up timing: the first mark of each distinct text writes one
// "[boostrap] {ms}ms {text}" console line with the milliseconds since timing began.
//
// Call it through the DZ_PROFILER_* macros: the marks are compiled into calling code only in DEBUG and
// PROFILER builds; elsewhere a mark vanishes together with the evaluation of its arguments.
//
//   DZ_PROFILER_BEGIN_SAMPLE("load tables");
//   DZ_PROFILER_BEGIN_SAMPLE("init", typeid(AssetModule));   // "DarozEzud.AssetModule - init"
#include <concepts>
#include <string_view>
#include <type_traits>
#include <typeinfo>

namespace DarozEzud {

class Profiler {
 public:
  static void BeginSample(std::string_view sample);
  // Marks "<namespace>.<class> - <sample>", the namespace written with dots.
  static void BeginSample(std::string_view sample, const std::type_info& type);
  // Accepted and ignored: these marks name no text of their own.
  static void BeginSample(const std::type_info&, std::string_view) {}
  template <class T>
    requires(!std::is_convertible_v<const T&, std::string_view> && !std::is_same_v<T, std::type_info>)
  static void BeginSample(const T&, std::string_view) {}
  static void EndSample() {}
};

}  // namespace DarozEzud

#if defined(DEBUG) || defined(PROFILER)
#define DZ_PROFILER_BEGIN_SAMPLE(...) ::DarozEzud::Profiler::BeginSample(__VA_ARGS__)
#define DZ_PROFILER_END_SAMPLE() ::DarozEzud::Profiler::EndSample()
#else
#define DZ_PROFILER_BEGIN_SAMPLE(...)                  \
  do {                                                 \
    if (false) {                                       \
      ::DarozEzud::Profiler::BeginSample(__VA_ARGS__); \
    }                                                  \
  } while (0)
#define DZ_PROFILER_END_SAMPLE()            \
  do {                                      \
    if (false) {                            \
      ::DarozEzud::Profiler::EndSample();   \
    }                                       \
  } while (0)
#endif
