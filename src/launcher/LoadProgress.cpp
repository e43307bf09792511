/*
 * Pushes tip, detail and fill into the linked UI objects, skipping a link that is unset or whose
 * object is gone.
 */
#include "launcher/LoadProgress.h"

#include "host/scene/ComponentRegistry.h"

namespace Velk::NoHotFix {

void LoadProgress::SetTip(const std::string& tip) {
  // Text equal to what is already shown is not set again.
  if (auto* text = Tip.get(); text && text->text() != tip) text->set_text(tip);
}

void LoadProgress::UpdateProgress(float progress) {
  if (auto* bar = Progress.get()) bar->set_fillAmount(progress);
}

void LoadProgress::SetDetail(const std::string& detail) {
  if (auto* text = Detail.get(); text && text->text() != detail) text->set_text(detail);
}

DZ_REGISTER_COMPONENT(LoadProgress, "Velk.NoHotFix.LoadProgress");

}  // namespace Velk::NoHotFix
