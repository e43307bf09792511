#pragma once
// The framework's a text input field: the engine widget as it is, marked as one of the framework's components.
#include "host/ui/InputField.h"
#include "ui/IGoComponent.h"

namespace DarozEzud {

class UIInputField : public Host::InputField, public IGoComponent {};

}  // namespace DarozEzud
