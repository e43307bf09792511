/*
 * Turns a stored text id and its parameters into shown text through I18NModule. Changes that
 * involve parameters are stored first and then go through RefreshText, while SetTextId looks up
 * the plain translation itself.
 */
#include "ui/UIText.h"

#include "host/scene/ComponentRegistry.h"
#include "host/platform/PlayMode.h"
#include "ui/I18NModule.h"

namespace DarozEzud {

DZ_REGISTER_COMPONENT(UIText, "DarozEzud.UIText");

void UIText::SetTextId(std::string textId) {
  _textId = std::move(textId);
  // This path does not check for play mode, and Params stays stored for a later RefreshText.
  set_text(I18NModule::Inst().GetText(_textId));
}

void UIText::RefreshText() {
  if (_textId.empty() || !Host::PlayMode::isPlaying()) return;
  set_text(I18NModule::Inst().GetParamsText(_textId, Params));
}

void UIText::SetParamsText(std::vector<std::string> args) {
  Params = std::move(args);
  RefreshText();
}

void UIText::SetRefreshText(std::string textId, std::vector<std::string> args) {
  Params = std::move(args);
  _textId = std::move(textId);
  RefreshText();
}

void UIText::DoStart() {
  if (hasStart) return;
  RefreshText();
  hasStart = true;
}

void UIText::Awake() {
  Host::Text::Awake();
  DoStart();
}

}  // namespace DarozEzud
