#include "assets/WarmUpTask.h"

#include <exception>

#include "diagnostics/Log.h"

namespace DarozEzud {

WarmUpTask::WarmUpTask(std::vector<std::string> warmUpList, float fakeTime, AssetsWarmUpProgress onProgress,
                       AssetsWarmUpComplete onComplete)
    : WarmUpList(std::move(warmUpList)),
      OnProgress(std::move(onProgress)),
      OnComplete(std::move(onComplete)),
      // A negative time would make the progress fall and the task never end: it means no wait at all.
      FakeTime(fakeTime > 0 ? fakeTime : 0),
      _allCnt(static_cast<std::int32_t>(WarmUpList.size())) {}

void WarmUpTask::Start(std::int32_t alreadyDone) {
  State = WarmUpTaskState::Loading;
  CurWarmUpCnt = alreadyDone;
  Progress = 0;
  _allCnt = static_cast<std::int32_t>(WarmUpList.size());
}

void WarmUpTask::Report(float progress) {
  if (!OnProgress) return;
  try {
    OnProgress(progress);
  } catch (const std::exception& error) {
    DZ_LOG_EXCEPTION("[WarmUpTask] progress callback", error);
  }
}

void WarmUpTask::UpdateProgress(float frameSeconds) {
  if (Progress >= 1 && CurWarmUpCnt == _allCnt) {
    State = WarmUpTaskState::Complete;
    Report(1);
    if (!OnComplete) return;
    try {
      OnComplete();
    } catch (const std::exception& error) {
      DZ_LOG_EXCEPTION("[WarmUpTask] complete callback", error);
    }
    return;
  }
  // Without a time to wait the progress jumps to the end. With an empty list the cap is 0/0, which
  // holds nothing back, so only the time counts.
  Progress = FakeTime > 0 ? Progress + frameSeconds / FakeTime : 1;
  if (Progress > 1) Progress = 1;
  const float cap = static_cast<float>(CurWarmUpCnt) / static_cast<float>(_allCnt);
  if (Progress > cap) Progress = cap;
  Report(Progress);
}

}  // namespace DarozEzud
