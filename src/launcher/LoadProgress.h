#pragma once
// The launcher's progress display: a filled image as the bar, a tip line above it and a detail line
// under it (bytes done and total, speed, time left).
#include <string>

#include "host/scene/Behaviour.h"
#include "host/ui/Image.h"
#include "host/scene/Ref.h"
#include "host/ui/Text.h"

namespace Velk::NoHotFix {

class LoadProgress : public Host::Behaviour {
 public:
  Host::Ref<Host::Image> Progress;
  Host::Ref<Host::Text> Tip;
  Host::Ref<Host::Text> Detail;

  void SetTip(const std::string& tip);
  // The bar's fill, 0 to 1.
  void UpdateProgress(float progress);
  void SetDetail(const std::string& detail);

  template <class V>
  void Fields(V& v) {
    v("Progress", Progress);
    v("Tip", Tip);
    v("Detail", Detail);
  }
};

}  // namespace Velk::NoHotFix
