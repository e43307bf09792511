/*
 * Animates the local scale of transforms from one shared list of tweeners. Scale adds an entry and
 * ensures that the runner object exists; the runner's Update calls StepAll, which advances the
 * active tweeners and then removes the ended ones. Running out of time and being killed with
 * completion both end in Finish. Completions may change the list, so loops that can trigger them
 * go over a copy from Running.
 */
#include "host/scene/Tween.h"

#include <algorithm>
#include <cmath>

#include "host/scene/Behaviour.h"
#include "host/platform/Console.h"
#include "host/scene/GameObject.h"
#include "host/scene/Lifecycle.h"
#include "host/platform/Time.h"

namespace Host {
namespace {

// The object that steps the tweens every frame; made with the first tween and again after it has been
// destroyed (scene teardown, shut-down).
class TweenRunner final : public Behaviour {
 public:
  void Update() override { Tween::StepAll(Time::deltaTime()); }
};

std::vector<std::shared_ptr<Tweener>>& Tweens() {
  static std::vector<std::shared_ptr<Tweener>> tweens;
  return tweens;
}
Ref<GameObject>& RunnerObject() {
  static Ref<GameObject> runner;
  return runner;
}

constexpr float kOvershoot = 1.70158f;

}  // namespace

float Evaluate(Ease ease, float t) {
  t = std::clamp(t, 0.0f, 1.0f);
  switch (ease) {
    case Ease::InBack:
      return t * t * ((kOvershoot + 1) * t - kOvershoot);
    // The InBack curve turned around: u runs from -1 to 0. At t = 0.5 the result is about 1.088,
    // already past the target, and it settles back to 1.
    case Ease::OutBack: {
      const float u = t - 1;
      return u * u * ((kOvershoot + 1) * u + kOvershoot) + 1;
    }
    case Ease::InOutBack: {
      // Both halves meet at t = 0.5, where u becomes -1 and the second formula gives 0.5.
      const float s = kOvershoot * 1.525f;
      float u = t * 2;
      if (u < 1) return 0.5f * (u * u * ((s + 1) * u - s));
      u -= 2;
      return 0.5f * (u * u * ((s + 1) * u + s) + 2);
    }
    case Ease::Linear:
      break;
  }
  return t;
}

Tweener::Tweener(Ref<Transform> target, Vector3 from, Vector3 to, float duration)
    : _target(std::move(target)), _from(from), _to(to), _duration(duration) {}

void Tweener::Kill(bool complete) {
  // An ended tween is left alone, so its completion cannot run a second time.
  if (!_active) return;
  if (complete) {
    Finish();
  } else {
    _active = false;
  }
}

bool Tweener::Step(float seconds) {
  if (!_active) return false;
  Transform* target = _target.get();
  if (!target) {
    _active = false;
    return false;
  }
  _elapsed += seconds;
  // For a step of zero or more seconds, a zero duration ends here, before the division below.
  if (_elapsed >= _duration) {
    Finish();
    return false;
  }
  const float share = Evaluate(_ease, _elapsed / _duration);
  target->set_localScale(_from + (_to - _from) * share);
  return true;
}

void Tweener::Finish() {
  // Cleared before the action runs, so a Kill from inside it returns at once.
  _active = false;
  _elapsed = _duration;
  if (Transform* target = _target.get()) target->set_localScale(_to);
  // Moved out first: the action may start a new tween on the same object or drop this one.
  auto action = std::move(_onComplete);
  _onComplete = nullptr;
  if (!action) return;
  try {
    action();
  } catch (const std::exception& e) {
    ReportException(e, "a tween's completion");
  }
}

void Tween::EnsureRunner() {
  if (RunnerObject()) return;
  auto runner = GameObject::Create("[Tween]");
  runner->AddComponent<TweenRunner>();
  DontDestroyOnLoad(runner);
  RunnerObject() = runner;
}

std::shared_ptr<Tweener> Tween::Scale(Transform& target, Vector3 to, float duration) {
  // The negated comparison also catches NaN, which fails every comparison. A refused duration
  // becomes 0, so the scale still reaches its target on the next step.
  if (!(duration >= 0) || !std::isfinite(duration)) {
    Console::LogError("Tween.Scale: the duration must be zero or more seconds, not " + std::to_string(duration));
    duration = 0;
  }
  // The start value is taken now. An earlier tween of the same transform keeps running, and the
  // later one overwrites its scale in each step.
  auto tweener = std::make_shared<Tweener>(Ref<Transform>(&target), target.localScale(), to, duration);
  Tweens().push_back(tweener);
  EnsureRunner();
  return tweener;
}

int Tween::Kill(const Transform& target, bool complete) {
  int killed = 0;
  for (const auto& tweener : Running()) {
    if (tweener->_target == &target) {
      tweener->Kill(complete);
      ++killed;
    }
  }
  return killed;
}

std::vector<std::shared_ptr<Tweener>> Tween::Running() {
  std::vector<std::shared_ptr<Tweener>> running;
  for (const auto& tweener : Tweens()) {
    if (tweener->IsActive()) running.push_back(tweener);
  }
  return running;
}

// A tween started by a completion is not in the snapshot and gets its first step in the next call.
void Tween::StepAll(float seconds) {
  // A snapshot: completions may start or kill tweens.
  for (const auto& tweener : Running()) tweener->Step(seconds);
  std::erase_if(Tweens(), [](const std::shared_ptr<Tweener>& tweener) { return !tweener->IsActive(); });
}

}  // namespace Host
