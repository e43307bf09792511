/*
 * Routes the steps of a drag either to the enclosing scroll view or to the base class. The first
 * OnDrag makes the choice and keeps it in _thrownLock or _slideLock until the drag ends.
 */
#include "ui/UILowPriorityScrollView.h"

#include <cmath>

#include "host/scene/ComponentRegistry.h"
#include "host/scene/GameObject.h"
#include "host/scene/Transform.h"

namespace DarozEzud {

DZ_REGISTER_COMPONENT(UILowPriorityScrollView, "DarozEzud.UILowPriorityScrollView");

void UILowPriorityScrollView::Start() {
  // The search starts at the parent, which counts as the first of the SearchLevels; if it finds
  // nothing, outScrollRect keeps its value.
  Host::Transform* level = transform()->parent();
  for (int i = 0; i < SearchLevels && level; ++i, level = level->parent()) {
    if (auto found = level->gameObject()->GetComponent<UIScrollView>()) {
      outScrollRect = found;
      return;
    }
  }
}

void UILowPriorityScrollView::OnBeginDrag(Host::PointerEventData& eventData) {
  // The direction is not known yet, so both views are told that a drag begins.
  if (auto* outer = outScrollRect.get()) outer->OnBeginDrag(eventData);
  Host::ScrollRect::OnBeginDrag(eventData);
  _slideLock = false;
  _thrownLock = false;
}

void UILowPriorityScrollView::OnDrag(Host::PointerEventData& eventData) {
  if (_thrownLock) {
    if (auto* outer = outScrollRect.get()) outer->OnDrag(eventData);
  } else if (_slideLock) {
    Host::ScrollRect::OnDrag(eventData);
  } else if (std::fabs(eventData.delta.x) < std::fabs(eventData.delta.y)) {
    _thrownLock = true;
    if (auto* outer = outScrollRect.get()) outer->OnDrag(eventData);
  } else {
    _slideLock = true;
    set_vertical(false);
    Host::ScrollRect::OnDrag(eventData);
  }
}

void UILowPriorityScrollView::OnEndDrag(Host::PointerEventData& eventData) {
  _slideLock = false;
  _thrownLock = false;
  // Every drag end switches vertical scrolling on, also for a view that had it off before the drag.
  set_vertical(true);
  if (auto* outer = outScrollRect.get()) outer->OnEndDrag(eventData);
  Host::ScrollRect::OnEndDrag(eventData);
}

}  // namespace DarozEzud
