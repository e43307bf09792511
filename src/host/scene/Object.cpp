/*
 * Draws instance ids from one atomic counter, so concurrent constructions get different ids.
 */
#include "host/scene/Object.h"

#include <atomic>

namespace Host {
namespace {
std::atomic<int> g_nextInstanceId{1};
}

Object::Object(std::string name) : _instanceId(g_nextInstanceId.fetch_add(1)), _name(std::move(name)) {}

Object::~Object() = default;

}  // namespace Host
