#pragma once
// Tweens: a transform's scale moved to a target over a time with an easing curve, stepped every frame in
// game time by a runner object that survives scene loads. A tween of a destroyed object ends quietly.
//
//   Tween::Scale(*panel->transform(), Vector3::one(), 0.2f)->SetEase(Ease::InOutBack).OnComplete(done);
#include <functional>
#include <memory>
#include <vector>

#include "host/platform/Math.h"
#include "host/scene/Ref.h"
#include "host/scene/Transform.h"

namespace Host {

enum class Ease : int { Linear = 0, InBack = 1, OutBack = 2, InOutBack = 3 };

// The eased share of the way at share `t` of the time (0 to 1). The back curves overshoot by the standard
// amount, 1.70158.
float Evaluate(Ease ease, float t);

class Tweener {
 public:
  Tweener(Ref<Transform> target, Vector3 from, Vector3 to, float duration);

  Tweener& SetEase(Ease ease) {
    _ease = ease;
    return *this;
  }
  // Runs once when the tween reaches its end (not when it is killed without completing).
  Tweener& OnComplete(std::function<void()> action) {
    _onComplete = std::move(action);
    return *this;
  }
  // Stops the tween; with `complete` it first jumps to the end and runs its completion.
  void Kill(bool complete = false);

  bool IsActive() const { return _active; }
  float elapsed() const { return _elapsed; }
  float duration() const { return _duration; }
  Transform* target() const { return _target.get(); }

 private:
  friend class Tween;
  // Advances by `seconds`; false once the tween has ended.
  bool Step(float seconds);
  void Finish();

  Ref<Transform> _target;
  Vector3 _from, _to;
  float _duration;
  float _elapsed = 0;
  Ease _ease = Ease::Linear;
  bool _active = true;
  std::function<void()> _onComplete;
};

class Tween {
 public:
  // Tweens the local scale from its current value to `to` over `duration` game seconds (at once when 0).
  static std::shared_ptr<Tweener> Scale(Transform& target, Vector3 to, float duration);
  // Kills every tween of `target`; the number killed.
  static int Kill(const Transform& target, bool complete = false);
  // Every running tween, in start order.
  static std::vector<std::shared_ptr<Tweener>> Running();
  // Advances every tween; the runner calls it once per frame with the frame's game time.
  static void StepAll(float seconds);

 private:
  static void EnsureRunner();
};

}  // namespace Host
