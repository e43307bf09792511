#include "host/scene/Lifecycle.h"

#include "host/platform/Console.h"
#include "host/scene/GameObject.h"
#include "host/scene/SceneGraph.h"

namespace Host::Lifecycle {
namespace {

bool Running(const Behaviour& behaviour) { return behaviour.isActiveAndEnabled(); }

bool OnActiveObject(const Behaviour& behaviour) {
  return !behaviour.IsDestroyed() && behaviour.gameObject()->activeInHierarchy();
}

}  // namespace

void StartPending() {
  // Behaviours added by a Start hook start in this same pass, before the frame's first Update.
  SceneGraph::ForEachBehaviour(
      "Start", true, [](const Behaviour& b) { return !SceneGraph::Started(b) && Running(b) && SceneGraph::Awoken(b); },
      [](Behaviour& b) {
        SceneGraph::MarkStarted(b);
        b.Start();
      });
}

void Update() {
  SceneGraph::ForEachBehaviour(
      "Update", false, [](const Behaviour& b) { return SceneGraph::Started(b) && Running(b); },
      [](Behaviour& b) { b.Update(); });
}

void LateUpdate() {
  SceneGraph::ForEachBehaviour(
      "LateUpdate", false, [](const Behaviour& b) { return SceneGraph::Started(b) && Running(b); },
      [](Behaviour& b) { b.LateUpdate(); });
}

void OnGUI() {
  SceneGraph::ForEachBehaviour(
      "OnGUI", false, [](const Behaviour& b) { return SceneGraph::Started(b) && Running(b); },
      [](Behaviour& b) { b.OnGUI(); });
}

void ApplicationPause(bool paused) {
  SceneGraph::ForEachBehaviour(
      "OnApplicationPause", false, [](const Behaviour& b) { return SceneGraph::Awoken(b) && OnActiveObject(b); },
      [paused](Behaviour& b) { b.OnApplicationPause(paused); });
}

void ApplicationQuit() {
  SceneGraph::ForEachBehaviour(
      "OnApplicationQuit", false, [](const Behaviour& b) { return SceneGraph::Awoken(b) && OnActiveObject(b); },
      [](Behaviour& b) { b.OnApplicationQuit(); });
}

void FlushDestroys(float gameTime) { SceneGraph::FlushDestroys(gameTime); }

void DestroyAll() {
  SceneGraph::Scope scope("Lifecycle::DestroyAll");
  SceneGraph::DropPendingDestroys();
  // OnDestroy hooks may create objects; those go in a further round. A hook that creates an object on
  // every destruction would keep this going for ever, so the rounds are bounded.
  constexpr int kMaxRounds = 64;
  for (int round = 0; round < kMaxRounds; ++round) {
    const auto roots = SceneGraph::AllRoots();
    if (roots.empty()) break;
    for (GameObject* root : roots) SceneGraph::DestroyNow(*root);
    if (round == kMaxRounds - 1 && !SceneGraph::AllRoots().empty()) {
      Console::LogError("DestroyAll: objects kept being created while the scenes were destroyed; some remain");
    }
  }
  SceneGraph::DropPendingDestroys();
}

}  // namespace Host::Lifecycle
