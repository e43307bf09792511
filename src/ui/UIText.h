#pragma once
// A text widget bound to a localised text id and its parameters: it shows the translated text when it
// is created and whenever the id or the parameters change.
#include <string>
#include <vector>

#include "host/ui/Text.h"
#include "ui/IGoComponent.h"

namespace DarozEzud {

class UIText : public Host::Text, public IGoComponent {
 public:
  std::vector<std::string> Params;
  bool hasStart = false;

  const std::string& TextId() const { return _textId; }
  // Shows the translation of `textId` as it is, without parameters.
  void SetTextId(std::string textId);
  // Shows the translation with Params substituted, while the game plays and the id is set.
  void RefreshText();
  void SetParamsText(std::vector<std::string> args);
  void SetRefreshText(std::string textId, std::vector<std::string> args);
  // The first fill, once.
  void DoStart();

  void Awake() override;

  template <class V>
  void Fields(V& v) {
    Host::Text::Fields(v);
    v("Params", Params);
    v("_textId", _textId);
  }

 private:
  std::string _textId;
};

}  // namespace DarozEzud
