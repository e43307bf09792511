#pragma once
// Rendering at a fraction of the frame rate: only every renderFrameInterval-th frame is drawn, while
// the frame loop itself keeps running at full rate.
namespace Host {

class OnDemandRendering {
 public:
  static int renderFrameInterval() { return _renderFrameInterval; }
  // Values below 1 mean "every frame", as 1 does.
  static void set_renderFrameInterval(int interval) { _renderFrameInterval = interval < 1 ? 1 : interval; }
  // True on frames whose number is a multiple of the interval.
  static bool WillCurrentFrameRender();
  // The frame rate the screen sees: the loop's target rate divided by the interval.
  static int effectiveRenderFrameRate();

 private:
  static inline int _renderFrameInterval = 1;
};

}  // namespace Host
