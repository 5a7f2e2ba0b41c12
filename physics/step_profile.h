// The step profile: how long each phase of a physics step took and how much
// work it did, for the testbed's profile window and chamber-sim --stats.
//
// The step fills a StepProfile only when PhysicsWorld::profile points at one
// (null by default): unmeasured, the step reads no clock and counts nothing it
// would not count anyway. Measured or not, the step computes the same bits.
//
// Times are in nanoseconds of the steady clock. Each phase's time includes
// about one read of that clock (some tens of nanoseconds on common machines,
// far more where reading it is a system call), which matters only for the
// smallest worlds.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Veruruve {
namespace Physics {

// Passes recorded one by one; a world run with more passes (only possible
// when its settings are set by hand, past the accepted range) adds the later
// ones into the last entry.
constexpr int kProfilePasses = 64;

// One step. Every field is a whole number, so that sums and maxima of steps
// are records of the same kind.
struct StepProfile {
  // Phase times, nanoseconds.
  std::uint64_t stepNs = 0;         // the whole step, from its start to its end
  std::uint64_t broadPhaseNs = 0;   // finding each body's rooms
  std::uint64_t integrationNs = 0;  // blending each body's gravity and integrating it
  std::uint64_t passNs[kProfilePasses] = {};  // each contact pass
  std::uint64_t dampingNs = 0;                // setting the damping forces
  // Work.
  std::uint64_t roomsTested = 0;   // rooms the broad phase tested with overlapsVolume
  std::uint64_t contactTests = 0;  // sphere-face, vertex-face and sphere-sphere tests
  std::uint64_t passContacts[kProfilePasses] = {};  // contacts found in each pass
  std::uint64_t passes = 0;                          // contact passes run
};

// Now, average and largest of every figure over the steps seen.
struct StepProfileTotals {
  std::uint64_t steps = 0;
  StepProfile now;      // the last step seen
  StepProfile sum;      // of every step seen
  StepProfile largest;  // each figure's own largest, not one step's
};

// Adds one step to the totals. A pass a step did not run counts as 0 for it.
void addStep(StepProfileTotals& totals, const StepProfile& step);

// One figure as a front end prints it.
struct ProfileRow {
  std::string name;  // "broad phase", "contact pass 2", "rooms tested", ...
  std::string unit;  // "us" for times, empty for counts
  double now = 0;
  double average = 0;  // over the steps seen; 0 when none was
  double largest = 0;
};

// The figures in a fixed order: the step, its phases, then the counts. The
// pass rows (a time and a contact count each) go up to the most passes any
// step seen ran. Times are in microseconds.
std::vector<ProfileRow> profileRows(const StepProfileTotals& totals);

}  // namespace Physics
}  // namespace Veruruve
