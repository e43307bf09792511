/*
 * Boots the application when the active scene is "Launch"; logging comes first because loading the
 * configuration may log, and the configuration is read before the manager starts.
 */
#include "core/Entrance.h"

#include "core/AppManager.h"
#include "core/GameConfigHelper.h"
#include "diagnostics/Log.h"
#include "host/Player.h"
#include "host/scene/SceneManager.h"

namespace DarozEzud {

void Entrance::Install() {
  // The initialiser of a function-local static runs once, so repeated calls add no second hook.
  static const int hook = Host::Player::AddStartupHook(&Entrance::Do);
  (void)hook;
}

void Entrance::Do() {
  if (!IsSceneValid()) return;
  Log::Initialize();
  GameConfigHelper::Load();
  AppManager::Inst().Restart();
}

bool Entrance::IsSceneValid() { return Host::SceneManager::GetActiveScene().name() == "Launch"; }

}  // namespace DarozEzud
