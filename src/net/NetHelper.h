#pragma once
// The device's network reachability as the launcher and the download scheduler ask about it; every
// query reads the engine's current value.
namespace DarozEzud {

class NetHelper {
 public:
  // Reachable over the carrier's data network or a local area network.
  static bool IsNetConnect();
  // Reachable over a local area network (Wi-Fi or cable).
  static bool IsWifi();
  // Reachable over the carrier's data network.
  static bool MobileNet();
};

}  // namespace DarozEzud
