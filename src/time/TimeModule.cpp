/*
 * Routes time requests to one of two clocks and hands each frame's milliseconds to the container
 * that steps them. Initialize builds the container and takes both clocks from it; after that,
 * operations on a clock fetch it through Require, which throws when the clock is absent. Update
 * works on the container alone, so it does nothing quietly where the others would throw. Dispose
 * empties the three pointers, which brings the module back to its state before Initialize.
 */
#include "time/TimeModule.h"

#include <ctime>

#include "time/ClockContainer.h"
#include "util/Exceptions.h"

namespace DarozEzud {

namespace {

// The local wall-clock time now, as the calendar shows it on the device.
std::chrono::local_time<std::chrono::milliseconds> LocalNow() {
  // The clock is read once, so the milliseconds and the UTC offset belong to the same instant even
  // when a daylight saving change is near.
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  std::tm local{};
  localtime_r(&seconds, &local);
  const auto sinceEpoch = std::chrono::floor<std::chrono::milliseconds>(now.time_since_epoch());
  // The broken-down time is used for its offset only. At UTC+8 tm_gmtoff is 28800, so 28,800,000
  // ms are added to the Unix milliseconds.
  return std::chrono::local_time<std::chrono::milliseconds>(sinceEpoch + std::chrono::seconds(local.tm_gmtoff));
}

// `operation` only goes into the exception text. The reference borrows from the module's pointer,
// so callers use it at once and do not keep it across a call that may dispose the module.
IClock& Require(const std::shared_ptr<IClock>& clock, const char* operation) {
  if (!clock) {
    throw InvalidOperationException(std::string("TimeModule.") + operation +
                                    ": the time module has no clocks; call Initialize first");
  }
  return *clock;
}

}  // namespace

void TimeModule::Initialize() {
  auto container = std::make_shared<ClockContainer>();
  _clockContainer = container;
  _startTime = std::chrono::local_seconds{};
  // One reading serves both clocks, so they start from the same value. The default _startTime is
  // zero, which is 1970-01-01 00:00 in local time.
  const std::int64_t t = std::chrono::duration_cast<std::chrono::milliseconds>(LocalNow() - _startTime).count();
  // The client clock is added before the server clock, in keeping with the stepping order the
  // header promises.
  _clientClock = _clockContainer->AddClock(t);
  _serverClock = _clockContainer->AddClock(t);
}

IClock& TimeModule::ClientClock(const char* operation) const { return Require(_clientClock, operation); }

IClock& TimeModule::ServerClock(const char* operation) const { return Require(_serverClock, operation); }

std::int64_t TimeModule::GetNowTime(ClockType clockTyp) {
  if (clockTyp == ClockType::Client) return ClientClock("GetNowTime").GetNowTime();
  return ServerClock("GetNowTime").GetNowTime();
}

// The clock is looked up inside the branches, so a value that names neither clock returns without
// an exception even before Initialize.
void TimeModule::SetTime(std::int64_t timestamp, ClockType clockTyp) {
  if (clockTyp == ClockType::Client) {
    ClientClock("SetTime").SetTime(timestamp);
  } else if (clockTyp == ClockType::Server) {
    ServerClock("SetTime").SetTime(timestamp);
  }
}

// A value that names neither clock gives a null handle and the callback is dropped, so a caller
// that passes a computed clock type has to check the result.
std::shared_ptr<IAlarm> TimeModule::AddAlarm(TimeAction action, std::int64_t triggerTimeStamp, ClockType clockTyp) {
  if (clockTyp == ClockType::Client) return ClientClock("AddAlarm").AddAlarm(triggerTimeStamp, std::move(action));
  if (clockTyp == ClockType::Server) return ServerClock("AddAlarm").AddAlarm(triggerTimeStamp, std::move(action));
  return nullptr;
}

std::shared_ptr<ITimer> TimeModule::AddDelayTimer(int delay, TimeAction action) {
  return ClientClock("AddDelayTimer").AddDelayTimer(delay, std::move(action));
}

// The interval is passed as the delay too, so the first firing waits as long as the later ones: an
// interval of 500 gives thresholds of 500, 500 and so on. A delay of 0 would fire on the first
// update that counts any time.
std::shared_ptr<ITimer> TimeModule::AddLooperTimer(int interval, TimeAction action) {
  return ClientClock("AddLooperTimer").AddLooperTimer(interval, interval, std::move(action));
}

std::shared_ptr<ITimer> TimeModule::AddDelayLooperTimer(int delay, int interval, TimeAction action) {
  return ClientClock("AddDelayLooperTimer").AddLooperTimer(delay, interval, std::move(action));
}

// Overloads are told apart by what the callback accepts. A callable that works both with no
// argument and with an int, such as a generic variadic lambda, is ambiguous and needs an explicit
// TimeAction or TimeCountingAction.
std::shared_ptr<ITimer> TimeModule::AddLooperTimer(int interval, TimeCountingAction action) {
  return ClientClock("AddLooperTimer").AddLooperTimer(interval, interval, std::move(action));
}

std::shared_ptr<ITimer> TimeModule::AddDelayLooperTimer(int delay, int interval, TimeCountingAction action) {
  return ClientClock("AddDelayLooperTimer").AddLooperTimer(delay, interval, std::move(action));
}

std::shared_ptr<ITimer> TimeModule::AddLooperTimer(int interval, int loopTimes, TimeAction action) {
  return ClientClock("AddLooperTimer").AddLooperTimer(interval, interval, loopTimes, std::move(action));
}

std::shared_ptr<ITimer> TimeModule::AddDelayLooperTimer(int delay, int interval, int loopTimes, TimeAction action) {
  return ClientClock("AddDelayLooperTimer").AddLooperTimer(delay, interval, loopTimes, std::move(action));
}

std::shared_ptr<ITimer> TimeModule::AddLooperTimer(int interval, int loopTimes, TimeCountingAction action) {
  return ClientClock("AddLooperTimer").AddLooperTimer(interval, interval, loopTimes, std::move(action));
}

std::shared_ptr<ITimer> TimeModule::AddDelayLooperTimer(int delay, int interval, int loopTimes,
                                                        TimeCountingAction action) {
  return ClientClock("AddDelayLooperTimer").AddLooperTimer(delay, interval, loopTimes, std::move(action));
}

void TimeModule::Update(int elapse) {
  // Held for the step: a callback may dispose or re-initialise the module while it runs.
  if (const auto container = _clockContainer) container->Update(elapse);
}

void TimeModule::Dispose() {
  // Cleared before the clocks are disposed, so that a call made while they release their callbacks
  // finds a module without clocks rather than half-released ones.
  const auto container = std::move(_clockContainer);
  // The local pointers keep both clocks alive while the container is disposed. A moved-from
  // shared_ptr is null, so a second Dispose finds nothing to release.
  const auto server = std::move(_serverClock);
  const auto client = std::move(_clientClock);
  // The member is typed as the container interface, so the disposable side is reached by a cast; a
  // null container casts to null and is skipped.
  if (auto* disposable = dynamic_cast<ITimeDisposable*>(container.get())) disposable->Dispose();
  if (server) server->Dispose();
  if (client) client->Dispose();
}

}  // namespace DarozEzud
