/*
 * Numbers renderers from 1 upward and keeps the numbers of the living ones in a set that
 * construction fills and destruction empties.
 */
#include "engine/gfx/Renderer.h"

#include <unordered_set>

namespace engine {

namespace {
std::uint64_t g_next = 0;
std::unordered_set<std::uint64_t>& Live() {
  static std::unordered_set<std::uint64_t> live;
  return live;
}
}  // namespace

Renderer::Renderer() : id_(++g_next) { Live().insert(id_); }

Renderer::~Renderer() { Live().erase(id_); }

bool Renderer::Alive(std::uint64_t id) { return Live().contains(id); }

}  // namespace engine
