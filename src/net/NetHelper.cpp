/*
 * Sorts the engine's reachability value into carrier network, local network or either; any other
 * value counts as not connected.
 */
#include "net/NetHelper.h"

#include "host/platform/Application.h"

namespace DarozEzud {

using Host::Application;
using Host::NetworkReachability;

bool NetHelper::IsNetConnect() {
  // Read once, so both comparisons judge the same value even if the network changes meanwhile.
  const NetworkReachability reachability = Application::internetReachability();
  return reachability == NetworkReachability::ReachableViaCarrierDataNetwork ||
         reachability == NetworkReachability::ReachableViaLocalAreaNetwork;
}

bool NetHelper::IsWifi() {
  return Application::internetReachability() == NetworkReachability::ReachableViaLocalAreaNetwork;
}

bool NetHelper::MobileNet() {
  return Application::internetReachability() == NetworkReachability::ReachableViaCarrierDataNetwork;
}

}  // namespace DarozEzud
