#pragma once
// Whether the engine is playing the game or showing a scene in the editor's edit mode, where widgets
// preview themselves without the game's modules. A program plays unless an editor tool says otherwise.
namespace Host {

class PlayMode {
 public:
  static bool isPlaying();
  static void set_isPlaying(bool playing);
};

}  // namespace Host
