#pragma once
// Calls a template sets up on a widget's event ("press the cancel button: call OnClickCancel of the
// prompt"): a target component and a method name per call, bound from the template like any field.
// Methods are found by name in the table component classes register with DZ_REGISTER_UI_METHOD, for the
// target's class or any base class of it.
#include <string>
#include <string_view>
#include <vector>

#include "host/scene/Behaviour.h"
#include "host/scene/ComponentRegistry.h"
#include "host/scene/Ref.h"

namespace Host {

class UIMethods {
 public:
  using Method = void (*)(Component& target);
  // A later registration of the same class and name replaces the earlier one.
  static void Register(const ComponentType& type, std::string name, Method method);
  static void Unregister(const ComponentType& type, std::string_view name);
  // The method `name` of `target`'s class, or of the nearest registered base class; null when none.
  static Method Find(const Component& target, std::string_view name);
};

// The calls of one event, in order. Written in templates as two parallel lists, for example
//   "onClickTargets": ["#Velk.NoHotFix.UINoNetworkTip"], "onClickMethods": ["OnClickCancel"]
struct PersistentCalls {
  std::vector<Ref<Behaviour>> targets;
  std::vector<std::string> methods;

  // Runs every call. A missing target, an unknown method or lists of unequal length are console errors
  // naming `owner`; a method that throws is reported and the next call still runs.
  void Invoke(std::string_view owner) const;
};

// Registers a method for as long as the registering module is loaded.
class UIMethodRegistration {
 public:
  UIMethodRegistration(const ComponentType& type, std::string name, UIMethods::Method method);
  ~UIMethodRegistration();
  UIMethodRegistration(const UIMethodRegistration&) = delete;
  UIMethodRegistration& operator=(const UIMethodRegistration&) = delete;

 private:
  const ComponentType& _type;
  std::string _name;
};

}  // namespace Host

#define DZ_UI_METHOD_REGISTRATION_NAME2(line) dzUiMethodRegistration_##line
#define DZ_UI_METHOD_REGISTRATION_NAME(line) DZ_UI_METHOD_REGISTRATION_NAME2(line)
// DZ_REGISTER_UI_METHOD(Velk::NoHotFix::UINoNetworkTip, "OnClickCancel", &UINoNetworkTip::OnClickCancel);
#define DZ_REGISTER_UI_METHOD(Type, Name, MemberFunction)                                        \
  static const ::Host::UIMethodRegistration DZ_UI_METHOD_REGISTRATION_NAME(__LINE__)(          \
      ::Host::ComponentTypeOf<Type>(), Name,                                                    \
      [](::Host::Component& target) { (static_cast<Type&>(target).*(MemberFunction))(); })
