/*
 * Activates a panel before handing it its context, and routes closing through the manager, which
 * owns the name lookup.
 */
#include "launcher/ResUI.h"

#include "host/scene/GameObject.h"
#include "launcher/ResUIMgr.h"

namespace Velk::NoHotFix {

void ResUI::Open(const std::any& context) {
  gameObject()->SetActive(true);
  OnOpen(context);
}

void ResUI::Close(bool isDestroy) { ResUIMgr::Inst().Close(*this, isDestroy); }

void ResUI::OnOpen(const std::any&) {}

}  // namespace Velk::NoHotFix
