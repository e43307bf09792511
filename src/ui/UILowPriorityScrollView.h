#pragma once
// A scroll view inside another one that gives way to it: a drag whose first step moves more vertically
// than horizontally goes wholly to the enclosing view, any other drag stays here with vertical
// scrolling held off until it ends. The end of every drag switches vertical scrolling on.
#include "host/scene/Ref.h"
#include "host/ui/ScrollRect.h"
#include "ui/IGoComponent.h"
#include "ui/UIScrollView.h"

namespace DarozEzud {

class UILowPriorityScrollView : public Host::ScrollRect, public IGoComponent {
 public:
  static constexpr int SearchLevels = 5;

  Host::Ref<UIScrollView> outScrollRect;

  void Start() override;
  void OnBeginDrag(Host::PointerEventData& eventData) override;
  void OnDrag(Host::PointerEventData& eventData) override;
  void OnEndDrag(Host::PointerEventData& eventData) override;

  bool slideLock() const { return _slideLock; }
  bool thrownLock() const { return _thrownLock; }

  template <class V>
  void Fields(V& v) {
    Host::ScrollRect::Fields(v);
    v("outScrollRect", outScrollRect);
  }

 private:
  bool _slideLock = false;
  bool _thrownLock = false;
};

}  // namespace DarozEzud
