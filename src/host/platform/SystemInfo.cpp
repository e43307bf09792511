/*
 * Answers questions about the device from one cached set of values, filled from /proc, /sys, /etc
 * and system calls on first access. Getters and setters alike go through With, which takes the
 * lock, detects if needed and then runs a small lambda on the values. Because a setter also
 * triggers detection first, a later detection cannot overwrite what it set. Reset only clears the
 * flag, so the next access detects afresh and replaces everything.
 */
#include "host/platform/SystemInfo.h"

#include <sched.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

namespace Host {
namespace {

// The initial values are what callers see when Detect finds no source for a field. Detect never
// assigns graphicsMemorySize, graphicsDeviceVendorID or supportsComputeShaders, so these keep
// their defaults until set.
struct Values {
  std::string deviceModel, deviceName, deviceUniqueIdentifier, operatingSystem, processorType;
  std::string graphicsDeviceName, graphicsDeviceVendor;
  int systemMemorySize = 0, graphicsMemorySize = 0, processorCount = 1, processorFrequency = 0;
  int graphicsDeviceVendorID = 0;
  bool supportsComputeShaders = true;
  float batteryLevel = -1;
  BatteryStatus batteryStatus = BatteryStatus::Unknown;
};

std::optional<std::string> ReadFirstLine(const char* path) {
  std::ifstream in(path);
  std::string line;
  if (!in || !std::getline(in, line)) return std::nullopt;
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r' || line.back() == ' ')) line.pop_back();
  return line;
}

// The value of the first "key : value" line of a /proc file whose key starts with `key`.
std::optional<std::string> ProcField(const char* path, const std::string& key) {
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    // This is a prefix match, so a longer key that starts with the same text also matches if its
    // line comes first. A key with nothing after the colon yields an empty string rather than
    // nullopt.
    if (line.rfind(key, 0) != 0) continue;
    auto colon = line.find(':');
    if (colon == std::string::npos) continue;
    auto start = line.find_first_not_of(" \t", colon + 1);
    return start == std::string::npos ? std::string() : line.substr(start);
  }
  return std::nullopt;
}

// The leading integer of a text ("16384 kB" reads 16384); nothing when it has none.
std::optional<long long> LeadingNumber(const std::string& text) {
  long long value = 0;
  if (std::sscanf(text.c_str(), "%lld", &value) != 1) return std::nullopt;
  return value;
}

// Two 64-bit FNV-1a hashes with different offsets: a stable 32-digit id that does not disclose its input.
std::string HashedId(const std::string& input) {
  auto fnv = [&](uint64_t hash) {
    for (unsigned char c : input) {
      hash ^= c;
      // Unsigned multiplication wraps modulo 2^64, which the hash relies on.
      hash *= 1099511628211ull;
    }
    return hash;
  };
  char text[33];
  std::snprintf(text, sizeof text, "%016llx%016llx", static_cast<unsigned long long>(fnv(14695981039346656037ull)),
                static_cast<unsigned long long>(fnv(0x6c62272e07bb0142ull)));
  return text;
}

Values Detect() {
  Values v;
  v.deviceModel = ReadFirstLine("/sys/devices/virtual/dmi/id/product_name").value_or("PC");
  // The buffer is zeroed and its last byte held back, so even a truncated host name stays
  // terminated.
  char host[256] = {};
  v.deviceName = gethostname(host, sizeof host - 1) == 0 ? host : "localhost";
  if (auto machineId = ReadFirstLine("/etc/machine-id"); machineId && !machineId->empty()) {
    // The prefix is part of the hashed input: changing it changes the id of every machine.
    v.deviceUniqueIdentifier = HashedId("DarozEzud device id:" + *machineId);
  } else {
    v.deviceUniqueIdentifier = "n/a";
  }
  utsname names{};
  std::string os = uname(&names) == 0 ? std::string(names.sysname) + " " + names.release : "Linux";
  std::ifstream release("/etc/os-release");
  for (std::string line; std::getline(release, line);) {
    if (line.rfind("PRETTY_NAME=", 0) == 0) {
      // 12 is the length of "PRETTY_NAME=". The surrounding quotes are stripped, so
      // PRETTY_NAME="Some Linux" appends " (Some Linux)" to the kernel name and release.
      std::string name = line.substr(12);
      if (name.size() >= 2 && name.front() == '"' && name.back() == '"') name = name.substr(1, name.size() - 2);
      os += " (" + name + ")";
      break;
    }
  }
  v.operatingSystem = os;
  // A missing field becomes empty text, which holds no number, so the size stays 0. The file
  // counts in kB: 16384 becomes 16 megabytes.
  if (auto kb = LeadingNumber(ProcField("/proc/meminfo", "MemTotal").value_or(""))) {
    v.systemMemorySize = static_cast<int>(*kb / 1024);
  }
  // Counts the processors this process may run on, not those installed: a process bound to 2 of 8
  // reports 2.
  cpu_set_t cpus;
  CPU_ZERO(&cpus);
  if (sched_getaffinity(0, sizeof cpus, &cpus) == 0) {
    v.processorCount = CPU_COUNT(&cpus);
  } else {
    v.processorCount = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  }
  // The first source is in kHz, so 3600000 gives 3600. The fallback is already in MHz, and parsing
  // stops at the decimal point, so "2400.12" gives 2400.
  if (auto khz = LeadingNumber(ReadFirstLine("/sys/devices/system/cpu/cpu0/cpufreq/cpuinfo_max_freq").value_or(""))) {
    v.processorFrequency = static_cast<int>(*khz / 1000);
  } else if (auto mhz = LeadingNumber(ProcField("/proc/cpuinfo", "cpu MHz").value_or(""))) {
    v.processorFrequency = static_cast<int>(*mhz);
  }
  v.processorType = ProcField("/proc/cpuinfo", "model name").value_or("Unknown");
  v.graphicsDeviceName = "Terminal Renderer";
  v.graphicsDeviceVendor = "DarozEzud";
  // A capacity of 87 becomes 0.87. Without a readable BAT0 capacity the level stays -1 and the
  // status Unknown.
  if (auto percent = LeadingNumber(ReadFirstLine("/sys/class/power_supply/BAT0/capacity").value_or(""))) {
    v.batteryLevel = static_cast<float>(*percent) / 100.0f;
    std::string status = ReadFirstLine("/sys/class/power_supply/BAT0/status").value_or("");
    v.batteryStatus = status == "Charging"       ? BatteryStatus::Charging
                      : status == "Discharging"  ? BatteryStatus::Discharging
                      : status == "Not charging" ? BatteryStatus::NotCharging
                      : status == "Full"         ? BatteryStatus::Full
                                                 : BatteryStatus::Unknown;
  }
  return v;
}

struct State {
  std::mutex lock;  // guards values and detected
  Values values;
  bool detected = false;
};

State& Shared() {
  static State state;
  return state;
}

// The lock is held through detection and through f, so f must not call back into SystemInfo: the
// mutex is not recursive and would deadlock. The plain auto return type yields a copy, so no
// reference to the values escapes the lock.
template <class F>
auto With(F&& f) {
  State& state = Shared();
  std::lock_guard guard(state.lock);
  if (!state.detected) {
    state.values = Detect();
    state.detected = true;
  }
  return f(state.values);
}

}  // namespace

// Defines one getter and setter pair. The name must match both a field of Values and the methods
// declared in SystemInfo.
#define DZ_SYSTEM_VALUE(Type, name)                                                      \
  Type SystemInfo::name() {                                                              \
    return With([](Values& v) { return v.name; });                                       \
  }                                                                                      \
  void SystemInfo::set_##name(Type value) {                                              \
    With([&](Values& v) { v.name = std::move(value); return 0; });                       \
  }

DZ_SYSTEM_VALUE(std::string, deviceModel)
DZ_SYSTEM_VALUE(std::string, deviceName)
DZ_SYSTEM_VALUE(std::string, deviceUniqueIdentifier)
DZ_SYSTEM_VALUE(std::string, operatingSystem)
DZ_SYSTEM_VALUE(int, systemMemorySize)
DZ_SYSTEM_VALUE(int, graphicsMemorySize)
DZ_SYSTEM_VALUE(int, processorCount)
DZ_SYSTEM_VALUE(int, processorFrequency)
DZ_SYSTEM_VALUE(std::string, processorType)
DZ_SYSTEM_VALUE(std::string, graphicsDeviceName)
DZ_SYSTEM_VALUE(std::string, graphicsDeviceVendor)
DZ_SYSTEM_VALUE(int, graphicsDeviceVendorID)
DZ_SYSTEM_VALUE(bool, supportsComputeShaders)
DZ_SYSTEM_VALUE(float, batteryLevel)
DZ_SYSTEM_VALUE(BatteryStatus, batteryStatus)
#undef DZ_SYSTEM_VALUE

void SystemInfo::Reset() {
  State& state = Shared();
  std::lock_guard guard(state.lock);
  // The old values stay in place until the next With assigns the whole struct, which also returns
  // fields that Detect leaves alone to their defaults.
  state.detected = false;
}

}  // namespace Host
