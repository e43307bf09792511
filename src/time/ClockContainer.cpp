#include "time/ClockContainer.h"

#include <algorithm>

namespace DarozEzud {

std::shared_ptr<IClock> ClockContainer::AddClock(std::int64_t timestamp) {
  auto clock = std::make_shared<Clock>(timestamp);
  _clockList.push_back(clock);
  return clock;
}

bool ClockContainer::RemoveClock(const std::shared_ptr<IClock>& clock) {
  const auto found = std::find_if(_clockList.begin(), _clockList.end(), [&clock](const std::shared_ptr<Clock>& held) {
    return static_cast<IClock*>(held.get()) == clock.get();
  });
  if (found == _clockList.end()) return false;
  _clockList.erase(found);
  return true;
}

void ClockContainer::Update(int millisecond) {
  for (std::size_t i = 0; i < _clockList.size(); ++i) {
    // Held for the step, so that a callback removing this clock does not destroy it mid-update.
    const std::shared_ptr<Clock> clock = _clockList[i];
    clock->Update(millisecond);
  }
}

void ClockContainer::Dispose() { _clockList.clear(); }

}  // namespace DarozEzud
