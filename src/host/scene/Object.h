#pragma once
// Base of everything the engine manages: assets and scene objects. Each has a process-unique,
// non-zero instance id and a name.
#include <memory>
#include <string>

namespace Host {

class Object : public std::enable_shared_from_this<Object> {
 public:
  explicit Object(std::string name = {});
  virtual ~Object();
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;

  int GetInstanceID() const { return _instanceId; }
  const std::string& name() const { return _name; }
  void set_name(std::string name) { _name = std::move(name); }

 private:
  int _instanceId;
  std::string _name;
};

}  // namespace Host
