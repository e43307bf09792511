#pragma once
// What the networking tests share: log lines on the console, fresh modules for every test, a port on
// which nothing listens, and waiting for a condition while a player runs frames.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "core/Singleton.h"
#include "diagnostics/ConsoleLog.h"
#include "diagnostics/Log.h"
#include "host/platform/Application.h"

namespace DzTest {

class NetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    DarozEzud::Log::SetSink(std::make_shared<DarozEzud::ConsoleLog>());
    Host::Application::set_internetReachability(Host::NetworkReachability::ReachableViaLocalAreaNetwork);
  }
  void TearDown() override {
    DarozEzud::SingletonRegistry::DestroyAll();
    DarozEzud::Log::SetSink(nullptr);
  }
};

// A loopback port that was free a moment ago and has no listener: connections to it are refused.
inline int ClosedPort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(fd);
  return ntohs(address.sin_port);
}

// Calls `step` until `done` holds or `seconds` of real time pass; true when it held.
inline bool StepUntil(const std::function<void()>& step, const std::function<bool()>& done, double seconds = 20) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    step();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

}  // namespace DzTest
