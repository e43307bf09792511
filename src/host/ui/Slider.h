#pragma once
// A value between a minimum and a maximum, shown by a fill rectangle that spans the value's share of the
// slider and a handle placed at it. Every change of the value raises onValueChanged.
#include "host/scene/RectTransform.h"
#include "host/scene/Ref.h"
#include "host/ui/Selectable.h"
#include "host/ui/UIEvent.h"

namespace Host {

class Slider : public Selectable {
 public:
  enum class Direction : int { LeftToRight = 0, RightToLeft = 1, BottomToTop = 2, TopToBottom = 3 };

  Slider();
  ~Slider() override;

  float minValue() const { return _minValue; }
  void set_minValue(float value);
  float maxValue() const { return _maxValue; }
  void set_maxValue(float value);
  bool wholeNumbers() const { return _wholeNumbers; }
  void set_wholeNumbers(bool value);
  Direction direction() const { return _direction; }
  void set_direction(Direction direction);

  // Clamped to the range (and rounded with wholeNumbers).
  float value() const { return _value; }
  void set_value(float value) { Set(value, true); }
  void SetValueWithoutNotify(float value) { Set(value, false); }
  // The value as a share of the range, 0 to 1 (0 when the range is empty).
  float normalizedValue() const;
  void set_normalizedValue(float share);

  Ref<RectTransform> fillRect() const { return _fillRect; }
  void set_fillRect(Ref<RectTransform> rect);
  Ref<RectTransform> handleRect() const { return _handleRect; }
  void set_handleRect(Ref<RectTransform> rect);

  UIEvent<float>& onValueChanged() { return _onValueChanged; }

  void OnEnable() override;

  template <class V>
  void Fields(V& v) {
    Selectable::Fields(v);
    v("minValue", _minValue);
    v("maxValue", _maxValue);
    v("wholeNumbers", _wholeNumbers);
    v("value", _value);
    v("direction", _direction);
    v("fillRect", _fillRect);
    v("handleRect", _handleRect);
  }

 private:
  float Clamp(float value) const;
  void Set(float value, bool notify);
  void UpdateVisuals() const;

  float _minValue = 0;
  float _maxValue = 1;
  bool _wholeNumbers = false;
  float _value = 0;
  Direction _direction = Direction::LeftToRight;
  Ref<RectTransform> _fillRect;
  Ref<RectTransform> _handleRect;
  UIEvent<float> _onValueChanged;
};

}  // namespace Host
