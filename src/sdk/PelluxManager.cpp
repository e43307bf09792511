/*
 * Forwards to the publisher's privacy service and keeps no state; KOVANIEntry::Enter calls Init
 * before it starts the SDK.
 */
#include "sdk/PelluxManager.h"

#include "host/platform/PublisherSdk.h"

namespace DarozEzud {

void PelluxManager::Init() {
  Host::PrivacyService::set_onWindowShown([] {});
  Host::PrivacyService::set_onWindowClosed([] {});
}

void PelluxManager::OpenPersonalPrivacySettingsWindow() { Host::PrivacyService::OpenPersonalPrivacySettingsWindow(); }

}  // namespace DarozEzud
