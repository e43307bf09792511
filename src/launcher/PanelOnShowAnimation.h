#pragma once
// Pops a dialog in: from a smaller scale to full size with a slight overshoot; hiding snaps it back.
#include <functional>
#include <memory>

#include "host/scene/Behaviour.h"
#include "host/scene/Tween.h"
#include "ui/IGoComponent.h"

namespace Velk::NoHotFix {

class PanelOnShowAnimation : public Host::Behaviour, public DarozEzud::IGoComponent {
 public:
  // The scale the show starts from.
  float Start = 0.7f;
  // Seconds of the show.
  float Duration = 0.2f;
  // Runs once when the next show ends; cleared then.
  std::function<void()> OnPlayEnd;

  bool IsPlayIng() const { return _isPlaying; }

  void OnShow();
  // Stops a running show without its end action and puts the start scale back.
  void OnHide();
  void Release() {}

  void Awake() override;

  template <class V>
  void Fields(V& v) {
    v("Start", Start);
    v("Duration", Duration);
  }

 private:
  bool _isPlaying = false;
  std::shared_ptr<Host::Tweener> _tween;
};

}  // namespace Velk::NoHotFix
