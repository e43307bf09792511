#pragma once
// The clocks stepped together every frame, in the order they were added.
#include <cstdint>
#include <memory>
#include <vector>

#include "time/Clock.h"
#include "time/IClock.h"
#include "time/ITimeDisposable.h"

namespace DarozEzud {

class ClockContainer final : public IClockContainer, public ITimeDisposable {
 public:
  std::shared_ptr<IClock> AddClock(std::int64_t timestamp) override;
  bool RemoveClock(const std::shared_ptr<IClock>& clock) override;
  // Updates the clocks from the first; a clock added during the pass is updated in the same pass.
  void Update(int millisecond) override;
  // Forgets the clocks without disposing them: whoever holds them does that.
  void Dispose() override;

  std::size_t Count() const { return _clockList.size(); }

 private:
  std::vector<std::shared_ptr<Clock>> _clockList;
};

}  // namespace DarozEzud
