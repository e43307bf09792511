#pragma once
// One structured event record: its type, its id and an ordered set of titled values.
#include <string>
#include <utility>
#include <vector>

namespace DarozEzud {

struct LogEventData {
  std::string type;
  std::string id;
  std::vector<std::pair<std::string, std::string>> info;  // in insertion order; titles are unique

  LogEventData(std::string type_, std::string id_) : type(std::move(type_)), id(std::move(id_)) {}

  // Adds one titled value and returns the record so that calls chain; a repeated title raises
  // ArgumentException and leaves the record unchanged.
  LogEventData& Add(std::string title, std::string content);
};

}  // namespace DarozEzud
