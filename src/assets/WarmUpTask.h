#pragma once
// One warm-up of a list of assets: a progress value that rises no faster than the given time allows and
// never ahead of the share of assets already warmed, then a completion call.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace DarozEzud {

using AssetsWarmUpProgress = std::function<void(float progress)>;
using AssetsWarmUpComplete = std::function<void()>;

enum class WarmUpTaskState : std::int32_t {
  None = 0,
  Loading = 1,
  Complete = 2,
};

class WarmUpTask {
 public:
  WarmUpTask(std::vector<std::string> warmUpList, float fakeTime, AssetsWarmUpProgress onProgress,
             AssetsWarmUpComplete onComplete);

  // Shown progress, 0 to 1.
  float Progress = 0;
  const std::vector<std::string> WarmUpList;
  // Assets whose warm-up has ended.
  std::int32_t CurWarmUpCnt = 0;
  AssetsWarmUpProgress OnProgress;
  AssetsWarmUpComplete OnComplete;
  WarmUpTaskState State = WarmUpTaskState::None;
  // Seconds the progress needs at least to go from 0 to 1.
  float FakeTime = 1;

  // Loading from now on; `alreadyDone` assets count as warmed from the start (those no source holds).
  void Start(std::int32_t alreadyDone);
  // One update of `frameSeconds`: completes once the time has run and every asset is warm, otherwise
  // advances and reports the progress. Callback failures are logged.
  void UpdateProgress(float frameSeconds);

  std::int32_t AllCount() const { return _allCnt; }

 private:
  void Report(float progress);

  std::int32_t _allCnt = 0;
};

}  // namespace DarozEzud
