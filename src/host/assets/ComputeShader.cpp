/*
 * Runs registered C++ functions as compute kernels on the calling thread. Programs sit in a
 * process-wide table guarded by a mutex; loading one, directly or through a ".compute" asset,
 * copies its kernels into a new shader object. Each shader keeps one set of bindings per kernel,
 * filled by the setters and looked up by property id while a dispatch runs. The mutex covers the
 * table alone, so bindings and dispatches on one shader have no locking of their own.
 */
#include "host/assets/ComputeShader.h"

#include <mutex>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "host/assets/AssetImporters.h"
#include "host/assets/ComputeBuffer.h"
#include "host/assets/RenderTexture.h"
#include "host/assets/Texture2D.h"

namespace Host {

namespace {
struct ProgramTable {
  std::mutex lock;
  std::map<std::string, std::vector<ComputeKernel>, std::less<>> programs;
};
ProgramTable& Programs() {
  // Never destroyed: asset imports on worker threads may still look programs up while the process exits.
  static auto* table = new ProgramTable;
  return *table;
}

std::shared_ptr<Object> ImportCompute(std::span<const std::byte> bytes, const std::string& name, std::string* error) {
  // With exceptions turned off, malformed text gives a discarded value, which the is_object test
  // below rejects along with other non-objects.
  auto json = nlohmann::json::parse(reinterpret_cast<const char*>(bytes.data()),
                                    reinterpret_cast<const char*>(bytes.data()) + bytes.size(), nullptr, false);
  if (!json.is_object() || !json.contains("program") || !json["program"].is_string()) {
    *error = "a compute program file is a JSON object with a \"program\" name";
    return nullptr;
  }
  const auto& program = json["program"].get_ref<const std::string&>();
  auto shader = ComputeShader::Load(program);
  if (!shader) {
    *error = "no compute program \"" + program + "\" is registered";
    return nullptr;
  }
  // Load names the shader after its program; the asset's own name takes over here and then appears
  // in the kernel lookup errors.
  shader->set_name(name);
  return shader;
}

[[maybe_unused]] const bool registered = [] {
  AssetImporters::Register(".compute", &ImportCompute);
  return true;
}();
}  // namespace

void ComputeShader::RegisterProgram(const std::string& programName, std::vector<ComputeKernel> kernels) {
  auto& table = Programs();
  std::lock_guard guard(table.lock);
  // Shaders loaded earlier hold their own copies of the kernels, so replacing the entry leaves
  // them as they were.
  table.programs[programName] = std::move(kernels);
}

std::shared_ptr<ComputeShader> ComputeShader::Load(const std::string& programName) {
  auto& table = Programs();
  std::lock_guard guard(table.lock);
  auto it = table.programs.find(programName);
  if (it == table.programs.end()) return nullptr;
  return std::make_shared<ComputeShader>(programName, it->second);
}

// `_bindings` takes its size from `_kernels`, which works because `_kernels` is declared first and
// so is initialised first. The two stay the same length, and one checked index serves both.
ComputeShader::ComputeShader(std::string name, std::vector<ComputeKernel> kernels)
    : Object(std::move(name)), _kernels(std::move(kernels)), _bindings(_kernels.size()) {}

int ComputeShader::FindKernel(std::string_view name) const {
  for (size_t i = 0; i < _kernels.size(); ++i) {
    if (_kernels[i].name == name) return static_cast<int>(i);
  }
  throw std::invalid_argument("Kernel '" + std::string(name) + "' not found in compute program " + this->name());
}

bool ComputeShader::HasKernel(std::string_view name) const {
  for (const auto& kernel : _kernels) {
    if (kernel.name == name) return true;
  }
  return false;
}

ComputeShader::Bindings& ComputeShader::BindingsOf(int kernelIndex) {
  if (kernelIndex < 0 || kernelIndex >= static_cast<int>(_kernels.size())) {
    throw std::out_of_range("Kernel index " + std::to_string(kernelIndex) + " is out of range in " + name());
  }
  return _bindings[static_cast<size_t>(kernelIndex)];
}

void ComputeShader::SetTexture(int kernelIndex, int propertyId, std::shared_ptr<Object> texture) {
  BindingsOf(kernelIndex).textures[propertyId] = std::move(texture);
}

void ComputeShader::SetBuffer(int kernelIndex, int propertyId, std::shared_ptr<ComputeBuffer> buffer) {
  BindingsOf(kernelIndex).buffers[propertyId] = std::move(buffer);
}

void ComputeShader::Dispatch(int kernelIndex, int groupsX, int groupsY, int groupsZ) {
  Bindings& bindings = BindingsOf(kernelIndex);
  const ComputeKernel& kernel = _kernels[static_cast<size_t>(kernelIndex)];
  if (groupsX < 0 || groupsY < 0 || groupsZ < 0) {
    throw std::invalid_argument("Dispatch: thread group counts must not be negative");
  }
  // Both loops finish before the first thread runs, so a rejected dispatch has had no effect. Null
  // textures and objects that are not render textures pass this test.
  for (const auto& [id, texture] : bindings.textures) {
    if (auto* target = dynamic_cast<RenderTexture*>(texture.get()); target && !target->enableRandomWrite()) {
      throw std::invalid_argument("Dispatch: the target bound to " + std::to_string(id) +
                                  " was not created with random writes enabled");
    }
  }
  for (const auto& [id, buffer] : bindings.buffers) {
    if (buffer && !buffer->IsValid()) {
      throw std::invalid_argument("Dispatch: the buffer bound to " + std::to_string(id) + " has been released");
    }
  }
  // A kernel without a function still has its arguments and bindings checked, then does nothing.
  if (!kernel.run) return;

  ComputeThread thread;
  // These lookups refer to the shader's bindings by reference, so a kernel must not keep them
  // beyond its dispatch. A resource of another type under the id reads as null, just like a
  // missing one.
  thread.texture = [&bindings](int id) -> Texture2D* {
    auto it = bindings.textures.find(id);
    return it == bindings.textures.end() ? nullptr : dynamic_cast<Texture2D*>(it->second.get());
  };
  thread.target = [&bindings](int id) -> RenderTexture* {
    auto it = bindings.textures.find(id);
    return it == bindings.textures.end() ? nullptr : dynamic_cast<RenderTexture*>(it->second.get());
  };
  thread.buffer = [&bindings](int id) -> ComputeBuffer* {
    auto it = bindings.buffers.find(id);
    return it == bindings.buffers.end() ? nullptr : it->second.get();
  };
  // Groups become threads here: 2 × 1 × 1 groups of 8 × 8 × 1 give 16 × 8 × 1, or 128 calls, one
  // after another with x changing fastest. A group count of zero gives no calls.
  const int width = groupsX * kernel.groupX, height = groupsY * kernel.groupY, depth = groupsZ * kernel.groupZ;
  for (int z = 0; z < depth; ++z) {
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        thread.x = x;
        thread.y = y;
        thread.z = z;
        kernel.run(thread);
      }
    }
  }
}

}  // namespace Host
