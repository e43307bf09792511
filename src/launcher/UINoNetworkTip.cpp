/*
 * Shows a prompt and runs one of its two actions once it has closed. OnOpen stores the DataDef,
 * and OK either acts at once or hides the box and starts a timer that polls the network. _data and
 * _retryTimer hold the state: no data means no prompt to answer, and a timer means OK is already
 * waiting. Disabling the panel clears both, so every open has to bring a new DataDef.
 */
#include "launcher/UINoNetworkTip.h"

#include "diagnostics/Log.h"
#include "host/scene/ComponentRegistry.h"
#include "host/scene/GameObject.h"
#include "host/scene/PersistentCalls.h"
#include "host/scene/RectTransform.h"
#include "net/NetHelper.h"
#include "time/TimeModule.h"
#include "ui/ScreenAdapter.h"
#include "util/Exceptions.h"

namespace Velk::NoHotFix {

namespace {
// Checks of the network after OK, one a second; after the last the dialog comes back.
constexpr int kRetryInterval = 1000;
constexpr int kRetryTimes = 5;
// Above every UI layer.
constexpr int kPromptOrder = 5000;
}  // namespace

void UINoNetworkTip::Awake() {
  if (auto* ok = BtnOK.get()) {
    Host::Ref<UINoNetworkTip> self(this);
    ok->onClick().AddListener([self] {
      if (auto* tip = self.get()) tip->OnClickOK();
    });
  }
  if (auto* mask = Mask.get()) {
    if (auto* rect = mask->rectTransform()) {
      rect->set_sizeDelta(DarozEzud::ScreenAdapter::UIResolution());
      const auto offset = DarozEzud::ScreenAdapter::GetUIPosOffSet();
      // The panel manager shifts the panel by this same offset. Negating it puts the mask back at
      // the centre of the whole screen: an offset of (20, 0) gives the mask (-20, 0).
      rect->set_anchoredPosition({-offset.x, -offset.y});
    }
  }
}

void UINoNetworkTip::OnEnable() {
  IsReConnecting = true;
  OpenNetWorkView(true);
  if (auto* canvas = Canvas.get()) canvas->set_sortingOrder(kPromptOrder);
}

void UINoNetworkTip::OnOpen(const std::any& context) {
  const auto* data = std::any_cast<DataDef>(&context);
  if (!data) throw DarozEzud::ArgumentException("UINoNetworkTip opens with a UINoNetworkTip::DataDef as its context");
  _data = *data;
  if (auto* text = TxtTips.get()) text->set_text(_data->Desc);
}

void UINoNetworkTip::OpenNetWorkView(bool isActive) {
  if (auto* view = View.get()) {
    view->gameObject()->SetActive(isActive);
    if (isActive) {
      view->OnShow();
    } else {
      view->OnHide();
    }
  }
  if (auto* icon = LoadinIcon.get()) icon->gameObject()->SetActive(!isActive);
}

void UINoNetworkTip::OnClickOK() {
  if (!_data || IsRetrying()) return;  // a second press while waiting would start a second wait
  OpenNetWorkView(false);
  if (_data->NetType == NetType::Normal) {
    // Copied first, because closing disables the panel and OnDisable resets _data. The action runs
    // last, so it can open another prompt.
    auto ok = _data->OnOK;
    Close(true);
    if (ok) ok();
    return;
  }
  Host::Ref<UINoNetworkTip> self(this);
  _retryTimer = DarozEzud::TimeModule::Inst().AddLooperTimer(kRetryInterval, kRetryTimes, [self](int count) {
    if (auto* tip = self.get()) tip->OnRetryTick(count);
  });
}

void UINoNetworkTip::OnRetryTick(int count) {
  if (DarozEzud::NetHelper::IsNetConnect()) {
    auto ok = _data ? _data->OnOK : nullptr;
    CancelRetry();
    Close(true);
    if (ok) ok();
    return;
  }
  // Reached only while the network is still down. At count 5 the box comes back, and with the
  // timer cleared OK can be pressed again.
  if (count >= kRetryTimes) {
    CancelRetry();
    OpenNetWorkView(true);
  }
}

void UINoNetworkTip::OnClickCancel() {
  if (!_data) return;
  // Taken out before Close for the same reason as the OK action. Cancelling also works during the
  // wait, and then ends the polling.
  auto cancel = _data->OnCancel;
  CancelRetry();
  Close(true);
  if (cancel) cancel();
}

void UINoNetworkTip::OnDisable() {
  IsReConnecting = false;
  _data.reset();
  CancelRetry();
  OpenNetWorkView(false);
}

void UINoNetworkTip::OnDestroy() { CancelRetry(); }

void UINoNetworkTip::CancelRetry() {
  if (!_retryTimer) return;
  // The member is emptied before Cancel runs, so IsRetrying is already false and a nested call
  // returns at once.
  auto timer = std::move(_retryTimer);
  _retryTimer.reset();
  timer->Cancel();
}

DZ_REGISTER_COMPONENT(UINoNetworkTip, "Velk.NoHotFix.UINoNetworkTip");
DZ_REGISTER_UI_METHOD(UINoNetworkTip, "OnClickOK", &UINoNetworkTip::OnClickOK);
DZ_REGISTER_UI_METHOD(UINoNetworkTip, "OnClickCancel", &UINoNetworkTip::OnClickCancel);

}  // namespace Velk::NoHotFix
