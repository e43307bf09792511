#pragma once
// Base of the game's request records.
#include <cstdint>

namespace DarozEzud {

class NetRequestBase {
 public:
  std::int64_t CurTimeStamp = 0;
};

}  // namespace DarozEzud
