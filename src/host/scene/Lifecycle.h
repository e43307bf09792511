#pragma once
// The per-frame passes over every behaviour of every loaded scene, run by the frame loop in this order:
// StartPending, Update, LateUpdate, OnGUI, then FlushDestroys at the end of the frame.
// Main thread only, like the rest of the scene graph.
#include <exception>

namespace Host::Lifecycle {
void StartPending();                 // Start on behaviours that are enabled and not started yet
void Update();                       // Update on every active, enabled behaviour (those whose Start ran)
void LateUpdate();
void OnGUI();
void ApplicationPause(bool paused);
void ApplicationQuit();
void FlushDestroys(float gameTime);  // pending Destroy calls whose time has come (end of frame)
void DestroyAll();                   // shut-down: every object in every scene, children first
}  // namespace Host::Lifecycle

namespace Host {
// Console error with the stack trace; the loop goes on, as an engine does when a script callback throws.
void ReportException(const std::exception& e, const char* where);
}  // namespace Host
