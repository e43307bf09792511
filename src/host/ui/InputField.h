#pragma once
// A one-line text entry: its text (kept within the character limit and the content type), shown in its
// text component (masked for passwords) with the placeholder shown while it is empty. Changes raise
// onValueChanged; finishing an edit raises onEndEdit.
#include <string>

#include "host/ui/Graphic.h"
#include "host/scene/Ref.h"
#include "host/ui/Selectable.h"
#include "host/ui/Text.h"
#include "host/ui/UIEvent.h"

namespace Host {

class InputField : public Selectable {
 public:
  enum class ContentType : int { Standard = 0, IntegerNumber = 2, DecimalNumber = 3, Alphanumeric = 4, Password = 7 };

  InputField();
  ~InputField() override;

  const std::string& text() const { return _text; }
  // Characters the content type does not accept are dropped and the rest cut to the limit.
  void set_text(std::string text) { Set(std::move(text), true); }
  void SetTextWithoutNotify(std::string text) { Set(std::move(text), false); }

  // The most characters (not bytes) the text may hold; 0 for no limit. Negative values are refused.
  int characterLimit() const { return _characterLimit; }
  void set_characterLimit(int limit);
  ContentType contentType() const { return _contentType; }
  void set_contentType(ContentType type);

  Ref<Text> textComponent() const { return _textComponent; }
  void set_textComponent(Ref<Text> text);
  Ref<Graphic> placeholder() const { return _placeholder; }
  void set_placeholder(Ref<Graphic> placeholder);

  // Ends the current edit: onEndEdit with the text.
  void DeactivateInputField();

  UIEvent<const std::string&>& onValueChanged() { return _onValueChanged; }
  UIEvent<const std::string&>& onEndEdit() { return _onEndEdit; }

  void OnEnable() override;

  template <class V>
  void Fields(V& v) {
    Selectable::Fields(v);
    v("text", _text);
    v("characterLimit", _characterLimit);
    v("contentType", _contentType);
    v("textComponent", _textComponent);
    v("placeholder", _placeholder);
  }

 private:
  std::string Validate(const std::string& text) const;
  void Set(std::string text, bool notify);
  void UpdateLabel() const;

  std::string _text;
  int _characterLimit = 0;
  ContentType _contentType = ContentType::Standard;
  Ref<Text> _textComponent;
  Ref<Graphic> _placeholder;
  UIEvent<const std::string&> _onValueChanged;
  UIEvent<const std::string&> _onEndEdit;
};

}  // namespace Host
