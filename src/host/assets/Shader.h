#pragma once
// Shader property names as the engine's integer ids: each name gets one id for the life of the process,
// so code can look a property up once and pass the id to materials and compute programs.
#include <string>
#include <string_view>

namespace Host {

class Shader {
 public:
  // The id of `name`; the same name always gives the same id. Callable from any thread.
  static int PropertyToID(std::string_view name);
  // The name an id was made from; empty for an id never handed out.
  static std::string PropertyName(int id);
};

}  // namespace Host
