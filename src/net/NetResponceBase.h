#pragma once
// Base of the game's response records.
#include <cstdint>

namespace DarozEzud {

class NetResponceBase {
 public:
  std::int32_t ErrorCode = 0;
};

}  // namespace DarozEzud
