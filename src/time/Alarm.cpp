#include "time/Alarm.h"

#include <exception>

#include "time/CallbackFailure.h"
#include "util/Exceptions.h"
#include "util/StringFormat.h"

namespace DarozEzud {

Alarm::Alarm(TimeAction action, std::int64_t curTimeStamp, std::int64_t triggerTimeStamp)
    : _triggerTimeStamp(triggerTimeStamp), _curTimeStamp(curTimeStamp), _action(std::move(action)) {}

void Alarm::Cancel() { _runState = AlarmRunState::Stoped; }

void Alarm::SetTime(std::int64_t timestamp) {
  if (_runState == AlarmRunState::Running) _curTimeStamp = timestamp;
}

void Alarm::Dispose() { _action = nullptr; }

bool Alarm::Update(int elapse) {
  if (_runState != AlarmRunState::Running) return true;
  _curTimeStamp += elapse;
  if (_curTimeStamp < _triggerTimeStamp) return false;
  _runState = AlarmRunState::Finished;
  if (!_action) return true;
  // A copy, so that a callback that disposes its own alarm does not destroy the callable it runs in.
  const TimeAction action = _action;
  try {
    action();
  } catch (...) {
    std::throw_with_nested(
        Exception(Format("闹钟回调执行发生异常:{0}", DescribeCallbackFailure(std::current_exception()))));
  }
  return true;
}

}  // namespace DarozEzud
