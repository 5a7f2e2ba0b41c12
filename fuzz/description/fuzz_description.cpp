// Feeds arbitrary bytes to chamber-build as a description. Reading and
// checking must never crash or hang; a description that passes must give a
// container file that reads back whole with the rooms and faces described,
// and whose description reads again without a problem.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "tools/chamber-build/chamber.h"

namespace {

using fuzz_support::check;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::vector<chamber::Problem> problems;
  const chamber::Chamber built = chamber::ParseDescription(text, problems);
  for (const chamber::Problem& p : problems) check(p.line >= 0 && !p.message.empty());
  if (!problems.empty()) return 0;
  chamber::CheckChamber(built, problems);
  if (!problems.empty()) return 0;
  chamber::HoldsBallStart(built);
  chamber::ObjText(built, "chamber.mtl");
  chamber::MtlText(built);

  std::vector<chamber::ContainerRoom> rooms;
  std::string reason;
  check(chamber::ReadContainerFile(chamber::ContainerFileBytes(built), rooms, reason));
  check(rooms.size() == built.rooms.size());
  for (std::size_t r = 0; r < rooms.size(); ++r) check(rooms[r].faces.size() == built.rooms[r].faces.size());

  std::vector<chamber::Problem> again;
  const chamber::Chamber described = chamber::ParseDescription(chamber::DescribeContainerFile(rooms), again);
  check(again.empty());
  check(described.rooms.size() == built.rooms.size());
  return 0;
}
