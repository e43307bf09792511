#pragma once
// The game's way to the publisher's privacy service.
namespace DarozEzud {

class PelluxManager {
 public:
  // Sets the privacy window's "shown" and "closed" callbacks to handlers that do nothing.
  static void Init();
  // Asks the privacy service to open its personal-privacy settings window.
  static void OpenPersonalPrivacySettingsWindow();
};

}  // namespace DarozEzud
