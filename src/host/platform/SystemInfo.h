#pragma once
// What the engine reports about the device. Defaults come from this machine where that is cheap
// (memory, processors, operating system); every value can be set, so tests and the demo can pose as a phone.
#include <string>

namespace Host {

enum class BatteryStatus : int { Unknown = 0, Charging = 1, Discharging = 2, NotCharging = 3, Full = 4 };

class SystemInfo {
 public:
  static std::string deviceModel();
  static void set_deviceModel(std::string value);
  static std::string deviceName();
  static void set_deviceName(std::string value);
  // Stable per machine and product, derived from the machine id without revealing it.
  static std::string deviceUniqueIdentifier();
  static void set_deviceUniqueIdentifier(std::string value);
  static std::string operatingSystem();
  static void set_operatingSystem(std::string value);
  // Megabytes; graphics memory is 0 on this machine, which has no graphics device of its own.
  static int systemMemorySize();
  static void set_systemMemorySize(int megabytes);
  static int graphicsMemorySize();
  static void set_graphicsMemorySize(int megabytes);
  static int processorCount();
  static void set_processorCount(int count);
  // Megahertz; zero when unknown.
  static int processorFrequency();
  static void set_processorFrequency(int megahertz);
  static std::string processorType();
  static void set_processorType(std::string value);
  static std::string graphicsDeviceName();
  static void set_graphicsDeviceName(std::string value);
  static std::string graphicsDeviceVendor();
  static void set_graphicsDeviceVendor(std::string value);
  static int graphicsDeviceVendorID();
  static void set_graphicsDeviceVendorID(int id);
  static bool supportsComputeShaders();
  static void set_supportsComputeShaders(bool value);
  // 0 to 1, or -1 when the device does not report it.
  static float batteryLevel();
  static void set_batteryLevel(float level);
  static BatteryStatus batteryStatus();
  static void set_batteryStatus(BatteryStatus status);

  // Forgets every value that was set, back to what this machine reports.
  static void Reset();
};

}  // namespace Host
