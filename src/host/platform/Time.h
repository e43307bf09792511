#pragma once
// The engine's frame time: game time at the start of the frame, the frame's delta (scaled, clamped and raw),
// real time since start and the frame count. Written by the frame loop; read anywhere on the main thread.
namespace Host {

class IClock;

class Time {
 public:
  // Game time at the start of the current frame, seconds: the sum of scaled, clamped deltas.
  static float time() { return static_cast<float>(_time); }
  static double timeAsDouble() { return _time; }
  // Length of the current frame in game seconds: the raw delta clamped to maximumDeltaTime, times timeScale.
  static float deltaTime() { return _deltaTime; }
  static float unscaledDeltaTime() { return _unscaledDeltaTime; }
  static float unscaledTime() { return static_cast<float>(_unscaledTime); }
  // deltaTime smoothed over recent frames, for frame-rate read-outs.
  static float smoothDeltaTime() { return _smoothDeltaTime; }
  static float timeScale() { return _timeScale; }
  // Zero freezes game time; negative or non-finite values are refused.
  static void set_timeScale(float scale);
  static float maximumDeltaTime() { return _maximumDeltaTime; }
  static void set_maximumDeltaTime(float seconds);
  static float fixedDeltaTime() { return _fixedDeltaTime; }
  static void set_fixedDeltaTime(float seconds);
  // Frames begun since boot; the first frame is 1.
  static int frameCount() { return _frameCount; }

  // Real seconds since the player started, from the player's clock (a real clock before any player exists).
  // Callable from any thread.
  static float realtimeSinceStartup() { return static_cast<float>(realtimeSinceStartupAsDouble()); }
  static double realtimeSinceStartupAsDouble();

 private:
  friend class Player;
  // Back to the values of a fresh process; real time is measured from `origin` on `clock` (null: process clock).
  static void Reset(const IClock* clock, double origin);
  static void BeginFrame(double unscaledDelta);

  static inline double _time = 0;
  static inline double _unscaledTime = 0;
  static inline float _deltaTime = 0;
  static inline float _unscaledDeltaTime = 0;
  static inline float _smoothDeltaTime = 0;
  static inline float _timeScale = 1;
  static inline float _maximumDeltaTime = 1.0f / 3.0f;
  static inline float _fixedDeltaTime = 0.02f;
  static inline int _frameCount = 0;
};

}  // namespace Host
