#pragma once
// The engine's bridge to static methods of the app's Android layer. The Android layer is not on this
// machine: its classes are stand-ins registered here, and what they answer is a host setting. The one
// the app ships is the notch query, "hasNotch" of AndroidBridge::NotchClass, which answers the
// `--notch yes|no` host option (no by default).
//
// Calls are made through a class handle, as on the device: AndroidJavaClass looks the class up when it is
// made and is released when it goes out of scope.
#include <any>
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "host/platform/Exception.h"

namespace Host {

// A class or method that the Android layer does not have, or a call that failed there.
class AndroidJavaException : public Exception {
 public:
  using Exception::Exception;
};

class AndroidBridge {
 public:
  using StaticMethod = std::function<std::any()>;

  static constexpr const char* NotchClass = "com.darozezud.app.NotchUtility";

  // Adds or replaces a static, argument-less method of a class of the Android layer.
  static void RegisterStatic(const std::string& className, const std::string& method, StaticMethod call);
  static void UnregisterClass(const std::string& className);

  // The notch query's answer.
  static bool hasNotch();
  static void set_hasNotch(bool value);

  // Back to the app's own classes with their default answers.
  static void Reset();

  // Open class handles, for checking that callers release them.
  static int openHandles();

 private:
  friend class AndroidJavaClass;
  static const std::map<std::string, StaticMethod>* Methods(const std::string& className);
  static void AdjustHandles(int change);
};

class AndroidJavaClass {
 public:
  // Throws AndroidJavaException when the Android layer has no such class.
  explicit AndroidJavaClass(std::string className);
  ~AndroidJavaClass();
  AndroidJavaClass(const AndroidJavaClass&) = delete;
  AndroidJavaClass& operator=(const AndroidJavaClass&) = delete;

  const std::string& className() const { return _className; }

  // Calls a static, argument-less method. Throws AndroidJavaException when the class has no such method,
  // when the method fails, or when its result is not a T.
  template <class T>
  T CallStatic(std::string_view method) const {
    std::any result = Call(method);
    if (auto* value = std::any_cast<T>(&result)) return *value;
    throw AndroidJavaException(_className + "." + std::string(method) + " did not return the type asked for");
  }

 private:
  std::any Call(std::string_view method) const;

  std::string _className;
};

}  // namespace Host
