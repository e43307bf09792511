/*
 * Keeps a value within a range and shows it through the anchors of two rectangles. Set clamps,
 * ignores an unchanged result, redraws and then notifies; changes to the range or to rounding send
 * the stored value through it again. OnEnable clamps and redraws without an event.
 */
#include "host/ui/Slider.h"

#include <algorithm>
#include <cmath>

#include "host/scene/ComponentRegistry.h"

namespace Host {

DZ_REGISTER_COMPONENT(Slider, "Slider");

Slider::Slider() = default;
Slider::~Slider() = default;

float Slider::Clamp(float value) const {
  // The limits may be given in reverse, but std::clamp requires low <= high.
  const float low = std::min(_minValue, _maxValue), high = std::max(_minValue, _maxValue);
  // NaN would pass through std::clamp and never equal the stored value.
  if (std::isnan(value)) value = low;
  float clamped = std::clamp(value, low, high);
  if (_wholeNumbers) clamped = std::round(clamped);
  return clamped;
}

void Slider::Set(float value, bool notify) {
  const float clamped = Clamp(value);
  if (clamped == _value) return;
  _value = clamped;
  UpdateVisuals();
  if (notify) _onValueChanged.Invoke(_value);
}

void Slider::set_minValue(float value) {
  _minValue = value;
  Set(_value, true);
  UpdateVisuals();
}

void Slider::set_maxValue(float value) {
  _maxValue = value;
  Set(_value, true);
  // The share can move while the value stays: 5 is half of 0 to 10 but a quarter of 0 to 20.
  UpdateVisuals();
}

void Slider::set_wholeNumbers(bool value) {
  _wholeNumbers = value;
  Set(_value, true);
  UpdateVisuals();
}

void Slider::set_direction(Direction direction) {
  _direction = direction;
  UpdateVisuals();
}

float Slider::normalizedValue() const {
  if (_maxValue == _minValue) return 0;
  // Also holds for a reversed range: 7 between 10 and 0 gives -3 / -10 = 0.3.
  return std::clamp((_value - _minValue) / (_maxValue - _minValue), 0.0f, 1.0f);
}

void Slider::set_normalizedValue(float share) { set_value(_minValue + (_maxValue - _minValue) * share); }

void Slider::set_fillRect(Ref<RectTransform> rect) {
  _fillRect = std::move(rect);
  UpdateVisuals();
}

void Slider::set_handleRect(Ref<RectTransform> rect) {
  _handleRect = std::move(rect);
  UpdateVisuals();
}

void Slider::OnEnable() {
  _value = Clamp(_value);
  UpdateVisuals();
}

void Slider::UpdateVisuals() const {
  const bool reversed = _direction == Direction::RightToLeft || _direction == Direction::TopToBottom;
  const int axis = _direction == Direction::LeftToRight || _direction == Direction::RightToLeft ? 0 : 1;
  const float share = normalizedValue();
  // Changes one coordinate of a copy, so anchors on the other axis are preserved.
  auto along = [axis](Vector2 v, float value) {
    (axis == 0 ? v.x : v.y) = value;
    return v;
  };
  // A share of 0.25 fills 0 to 0.25, or 0.75 to 1 when reversed.
  if (RectTransform* fill = _fillRect.get()) {
    // The fill spans from the slider's start to the value.
    fill->set_anchorMin(along(fill->anchorMin(), reversed ? 1 - share : 0));
    fill->set_anchorMax(along(fill->anchorMax(), reversed ? 1 : share));
  }
  if (RectTransform* handle = _handleRect.get()) {
    const float at = reversed ? 1 - share : share;
    handle->set_anchorMin(along(handle->anchorMin(), at));
    handle->set_anchorMax(along(handle->anchorMax(), at));
  }
}

}  // namespace Host
