#pragma once
// The start-up hook: once the engine has loaded the first scene, it initialises logging and the
// configuration and starts the application manager.
namespace DarozEzud {

class Entrance {
 public:
  // Registers Do with the player so that it runs after the first scene loads. Programs call it once
  // before booting the player; later calls change nothing.
  static void Install();
  static void Do();
  // True when the active scene is named exactly "Launch".
  static bool IsSceneValid();
};

}  // namespace DarozEzud
