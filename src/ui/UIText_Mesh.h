#pragma once
// Binds a localised text id and its parameters to the text component on the same object (or the one
// set on it): the text is filled when this component is created and whenever the id or the parameters
// change.
#include <optional>
#include <string>
#include <vector>

#include "host/scene/Behaviour.h"
#include "host/scene/Ref.h"
#include "host/ui/Text.h"
#include "ui/I18NModule.h"
#include "ui/IGoComponent.h"

namespace DarozEzud {

class UIText_Mesh : public Host::Behaviour, public IGoComponent {
 public:
  std::vector<std::string> Params;
  bool hasStart = false;

  const std::string& TextId() const { return _textId; }
  // Shows the translation of `textId` as it is, without parameters.
  void SetTextId(std::string textId);
  void RefreshText();
  void SetParamsText(std::vector<std::string> args);
  void SetRefreshText(std::string textId, std::vector<std::string> args);
  void DoStart();

  // The text component's text; empty without one.
  std::string text() const;
  // Logs an error when there is no text component to fill.
  void set_text(std::string value);
  // The placeholders of the current text id's translation.
  std::optional<std::vector<I18NParamMatch>> Matches() const;

  const Host::Ref<Host::Text>& textComponent() const { return _textComponent; }

  void Awake() override;

  template <class V>
  void Fields(V& v) {
    v("Params", Params);
    v("_textId", _textId);
    v("_textComponent", _textComponent);
  }

 private:
  std::string _textId;
  Host::Ref<Host::Text> _textComponent;
};

}  // namespace DarozEzud
