#pragma once
// The launcher's modal prompt: a text with OK and Cancel over a full-screen mask. A network prompt's OK
// waits for the network (checked once a second, five times) before it acts; a plain prompt acts at once.
#include <any>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "host/ui/Button.h"
#include "host/ui/Image.h"
#include "host/scene/Ref.h"
#include "host/ui/Text.h"
#include "launcher/HotFixDefine.h"
#include "launcher/PanelOnShowAnimation.h"
#include "launcher/ResUI.h"
#include "time/ITimer.h"

namespace Velk::NoHotFix {

class UINoNetworkTip : public ResUI {
 public:
  // What a prompt shows and does.
  struct DataDef {
    std::string Desc;
    std::function<void()> OnOK;
    std::function<void()> OnCancel;
    Velk::NoHotFix::NetType NetType = Velk::NoHotFix::NetType::Normal;
  };

  // True while a prompt is shown.
  static inline bool IsReConnecting = false;

  Host::Ref<Host::Text> TxtTips;
  Host::Ref<Host::Button> BtnOK;
  Host::Ref<Host::Button> BtnCancel;
  Host::Ref<Host::Image> LoadinIcon;
  Host::Ref<Host::Image> Mask;
  Host::Ref<PanelOnShowAnimation> View;

  // `context` must hold a DataDef (ArgumentException otherwise).
  void OnOpen(const std::any& context) override;
  void OnClickOK();
  void OnClickCancel();
  // Shows or hides the dialog box; the waiting spinner shows exactly while the box is hidden.
  void OpenNetWorkView(bool isActive);

  const std::optional<DataDef>& data() const { return _data; }
  bool IsRetrying() const { return _retryTimer != nullptr; }

  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;

  template <class V>
  void Fields(V& v) {
    ResUI::Fields(v);
    v("TxtTips", TxtTips);
    v("BtnOK", BtnOK);
    v("BtnCancel", BtnCancel);
    v("LoadinIcon", LoadinIcon);
    v("Mask", Mask);
    v("View", View);
  }

 private:
  void CancelRetry();
  void OnRetryTick(int count);

  std::optional<DataDef> _data;
  std::shared_ptr<DarozEzud::ITimer> _retryTimer;
};

}  // namespace Velk::NoHotFix
