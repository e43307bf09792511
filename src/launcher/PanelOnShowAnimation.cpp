/*
 * Scales the panel from Start to full size with one tween at a time. OnShow restarts it, and
 * OnHide drops it without running OnPlayEnd.
 */
#include "launcher/PanelOnShowAnimation.h"

#include "host/scene/ComponentRegistry.h"
#include "host/scene/Transform.h"

namespace Velk::NoHotFix {

void PanelOnShowAnimation::Awake() {
  _isPlaying = false;
  transform()->set_localScale({Start, Start, Start});
}

void PanelOnShowAnimation::OnShow() {
  // The old tween has to stop first, or two tweens would drive the same scale.
  if (_tween) _tween->Kill(false);
  _isPlaying = true;
  transform()->set_localScale({Start, Start, Start});
  Host::Ref<PanelOnShowAnimation> self(this);
  _tween = Host::Tween::Scale(*transform(), Host::Vector3::one(), Duration);
  _tween->SetEase(Host::Ease::InOutBack).OnComplete([self] {
    auto* panel = self.get();
    if (!panel) return;
    panel->_isPlaying = false;
    // Moved out and cleared before the call, so the action can set OnPlayEnd for a following show
    // without losing it.
    auto end = std::move(panel->OnPlayEnd);
    panel->OnPlayEnd = nullptr;
    if (end) end();
  });
}

void PanelOnShowAnimation::OnHide() {
  if (_tween) {
    _tween->Kill(false);
    _tween.reset();
  }
  _isPlaying = false;
  transform()->set_localScale({Start, Start, Start});
}

DZ_REGISTER_COMPONENT(PanelOnShowAnimation, "Velk.NoHotFix.PanelOnShowAnimation");

}  // namespace Velk::NoHotFix
