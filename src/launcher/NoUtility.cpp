/*
 * Packs the network error text and both actions into a prompt context and opens it; NetReconnect
 * is what makes OK wait for the network.
 */
#include "launcher/NoUtility.h"

#include "launcher/ResUIMgr.h"
#include "launcher/UINoNetworkTip.h"

namespace Velk::NoHotFix {

void NoUtility::NoNetworkTip(std::function<void()> okAction, std::function<void()> cancleAction) {
  UINoNetworkTip::DataDef data;
  data.Desc = HotFixDefine::NetConnectErrorTip;
  data.OnOK = std::move(okAction);
  data.OnCancel = std::move(cancleAction);
  data.NetType = NetType::NetReconnect;
  ResUIMgr::Inst().Open<UINoNetworkTip>(data);
}

}  // namespace Velk::NoHotFix
