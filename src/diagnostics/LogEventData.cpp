/*
 * Appends titled values to an event record, scanning the existing titles before anything is
 * changed, so a duplicate throws with the record intact.
 */
#include "diagnostics/LogEventData.h"

#include <algorithm>

#include "util/Exceptions.h"

namespace DarozEzud {

LogEventData& LogEventData::Add(std::string title, std::string content) {
  const bool taken = std::any_of(info.begin(), info.end(), [&](const auto& pair) { return pair.first == title; });
  if (taken) throw ArgumentException("An item with the same key has already been added. Key: " + title);
  info.emplace_back(std::move(title), std::move(content));
  return *this;
}

}  // namespace DarozEzud
