/*
 * Keeps a clock's running alarms in one list, advances them by frame milliseconds and drops each
 * one once it reports that it is done.
 */
#include "time/AlarmManager.h"

namespace DarozEzud {

std::shared_ptr<Alarm> AlarmManager::AddAlarm(TimeAction action, std::int64_t curTimeStamp,
                                              std::int64_t triggerTimeStamp) {
  auto alarm = std::make_shared<Alarm>(std::move(action), curTimeStamp, triggerTimeStamp);
  _listAlarmAlive.push_back(alarm);
  return alarm;
}

void AlarmManager::SetTime(std::int64_t timestamp) {
  for (std::size_t i = 0; i < _listAlarmAlive.size(); ++i) _listAlarmAlive[i]->SetTime(timestamp);
}

void AlarmManager::ClockUpdate(int millisecond) {
  // Walking backwards means an erase shifts only alarms already visited. An alarm added by a
  // callback lands behind the walk and waits for the next update.
  for (auto i = static_cast<std::ptrdiff_t>(_listAlarmAlive.size()) - 1; i >= 0; --i) {
    const auto at = static_cast<std::size_t>(i);
    const std::shared_ptr<Alarm> alarm = _listAlarmAlive[at];
    // If the callback throws, the erase below is skipped; the alarm is already finished, so the
    // next pass drops it without firing again.
    const bool drop = alarm->Update(millisecond);
    // A callback may dispose the manager under the walk: see TimerManager::ClockUpdate.
    if (at >= _listAlarmAlive.size() || _listAlarmAlive[at] != alarm) return;
    if (drop) _listAlarmAlive.erase(_listAlarmAlive.begin() + i);
  }
}

void AlarmManager::Dispose() {
  for (const auto& alarm : _listAlarmAlive) alarm->Dispose();
  _listAlarmAlive.clear();
}

}  // namespace DarozEzud
