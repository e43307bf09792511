/*
 * Puts translated text into a separate text component instead of being a text widget itself.
 * Translations reach that component only through set_text, which looks it up if Awake has not done
 * so yet.
 */
#include "ui/UIText_Mesh.h"

#include "diagnostics/Log.h"
#include "host/scene/ComponentRegistry.h"
#include "host/scene/GameObject.h"
#include "host/platform/PlayMode.h"

namespace DarozEzud {

DZ_REGISTER_COMPONENT(UIText_Mesh, "DarozEzud.UIText_Mesh");

void UIText_Mesh::SetTextId(std::string textId) {
  _textId = std::move(textId);
  set_text(I18NModule::Inst().GetText(_textId));
}

void UIText_Mesh::RefreshText() {
  if (_textId.empty() || !Host::PlayMode::isPlaying()) return;
  set_text(I18NModule::Inst().GetParamsText(_textId, Params));
}

void UIText_Mesh::SetParamsText(std::vector<std::string> args) {
  Params = std::move(args);
  RefreshText();
}

void UIText_Mesh::SetRefreshText(std::string textId, std::vector<std::string> args) {
  // Both values are stored before the refresh, so the new id is not shown with the old parameters.
  Params = std::move(args);
  _textId = std::move(textId);
  RefreshText();
}

void UIText_Mesh::DoStart() {
  if (hasStart) return;
  RefreshText();
  // Set even when RefreshText had nothing to show, so another DoStart does not try again; the
  // setters still refresh.
  hasStart = true;
}

std::string UIText_Mesh::text() const { return _textComponent ? _textComponent->text() : std::string(); }

void UIText_Mesh::set_text(std::string value) {
  // Filled before its creation (on an inactive object), the component finds its text component here.
  if (!_textComponent) _textComponent = GetComponent<Host::Text>();
  if (!_textComponent) {
    DZ_LOG_ERROR("UIText_Mesh on '{0}' has no text component to show text {1}", gameObject()->name(), _textId);
    return;
  }
  _textComponent->set_text(std::move(value));
}

std::optional<std::vector<I18NParamMatch>> UIText_Mesh::Matches() const {
  return I18NModule::Inst().GetParams(_textId);
}

void UIText_Mesh::Awake() {
  // A component already set in the field takes precedence over the one on this object.
  if (!_textComponent) _textComponent = GetComponent<Host::Text>();
  DoStart();
}

}  // namespace DarozEzud
