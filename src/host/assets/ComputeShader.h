#pragma once
// A compute program: named kernels that run once per thread over a grid of thread groups, reading the
// textures, targets and buffers bound to them by property id. The host runs kernels on the CPU: a
// program is a set of C++ kernel functions registered under the program's name, and a ".compute" asset
// names the program it runs:
//   { "program": "TileSprite" }
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/scene/Object.h"

namespace Host {

class ComputeBuffer;
class RenderTexture;
class Texture2D;

// What one kernel call sees: its bindings and the ids of its thread.
struct ComputeThread {
  int x = 0, y = 0, z = 0;  // the dispatch thread id: group id × group size + the thread's place in it
  // The resources bound to the kernel under `propertyId`; null when nothing of that kind is bound.
  std::function<Texture2D*(int propertyId)> texture;
  std::function<RenderTexture*(int propertyId)> target;
  std::function<ComputeBuffer*(int propertyId)> buffer;
};

struct ComputeKernel {
  std::string name;
  int groupX = 8, groupY = 8, groupZ = 1;  // threads per group
  std::function<void(const ComputeThread&)> run;
};

class ComputeShader final : public Object {
 public:
  // Makes `programName` available to ComputeShader::Load and ".compute" assets; a later registration of
  // the same name replaces the kernels for programs loaded afterwards.
  static void RegisterProgram(const std::string& programName, std::vector<ComputeKernel> kernels);
  // A program object of a registered program; null when there is none of that name.
  static std::shared_ptr<ComputeShader> Load(const std::string& programName);

  ComputeShader(std::string name, std::vector<ComputeKernel> kernels);

  // The index of kernel `name`; throws std::invalid_argument when the program has none of that name.
  int FindKernel(std::string_view name) const;
  bool HasKernel(std::string_view name) const;

  // Bindings per kernel; an index outside the kernels throws std::out_of_range.
  void SetTexture(int kernelIndex, int propertyId, std::shared_ptr<Object> texture);
  void SetBuffer(int kernelIndex, int propertyId, std::shared_ptr<ComputeBuffer> buffer);

  // Runs the kernel on groupsX × groupsY × groupsZ groups. Throws std::out_of_range for an unknown
  // kernel and std::invalid_argument for a negative group count, a bound target that was not made for
  // random writes or a released buffer.
  void Dispatch(int kernelIndex, int groupsX, int groupsY, int groupsZ);

 private:
  struct Bindings {
    std::map<int, std::shared_ptr<Object>> textures;
    std::map<int, std::shared_ptr<ComputeBuffer>> buffers;
  };
  Bindings& BindingsOf(int kernelIndex);

  std::vector<ComputeKernel> _kernels;
  std::vector<Bindings> _bindings;
};

}  // namespace Host
