// Feeds arbitrary bytes to a world's restore(), as chamber.World.restore()
// and unpickling do. A state refused leaves the world exactly as it was; a
// state taken is written back as the same bytes, and the world can step.
//
// The seeds in fuzz/corpus/state/ are states of worlds of the two rooms of
// fuzz/fuzz_support.h (any other rooms are refused at once).
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "fuzz/fuzz_support.h"
#include "python/world.h"
#include "sandbox/sandbox.h"

namespace {

using fuzz_support::check;

std::shared_ptr<const chamber_python::Chamber> rooms() {
  auto chamber = std::make_shared<chamber_python::Chamber>();
  chamber->bytes = chamber_python::BuildContainerBytes(fuzz_support::kTwoRooms);
  chamber->name = "fuzz";
  return chamber;
}

// One world for every input, as a script restores many states into one.
// Destroyed at exit, before the leak check: its bodies live in memory the
// check does not look through.
chamber_python::World& world() {
  static chamber_python::World made(rooms(), vec3f(0, 0.5f, 0), vec3f(0.01f, 0, 0));
  return made;
}

// Steps taken from each state taken.
constexpr int kSteps = 3;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  chamber_python::World& w = world();
  const std::string before = w.state();
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  try {
    w.restore(bytes);
  } catch (const chamber_python::WorldError& e) {
    check(e.kind == chamber_python::WorldError::kValue);
    check(w.state() == before);
    return 0;
  }
  check(w.state() == bytes);
  for (std::size_t i = 0; i < w.bodyCount(); ++i) {
    const auto& body = w.body(i);
    check(body.mass >= 0.0025f);
    // A ball's radius, a box's half-size: in the radius setting's range.
    const float size = body.shape == Veruruve::Physics::Sphere
                           ? static_cast<const Veruruve::Physics::VolumeSphere&>(body).radius
                           : Sandbox_BoxHalfSize(static_cast<const Veruruve::Physics::CollisionBox&>(body));
    check(size > 0);
  }
  w.step(kSteps);
  return 0;
}
