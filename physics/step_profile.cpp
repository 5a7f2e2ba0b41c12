// Totals of step profiles and the rows front ends print.
#include "physics/step_profile.h"

#include <algorithm>

namespace Veruruve {
namespace Physics {
namespace {

// Applies op to every figure of into and the same figure of from.
template <typename Op>
void eachFigure(StepProfile& into, const StepProfile& from, Op op) {
  // Every field of StepProfile must be listed here. A field left out is neither summed nor
  // maximised by addStep, so it stays 0 in sum and largest.
  op(into.stepNs, from.stepNs);
  op(into.broadPhaseNs, from.broadPhaseNs);
  op(into.integrationNs, from.integrationNs);
  // All kProfilePasses entries are visited, not only the passes this step ran. An unrun pass holds
  // 0, so it adds nothing to sum and cannot raise largest.
  for (int p = 0; p < kProfilePasses; ++p) op(into.passNs[p], from.passNs[p]);
  op(into.dampingNs, from.dampingNs);
  op(into.roomsTested, from.roomsTested);
  op(into.contactTests, from.contactTests);
  for (int p = 0; p < kProfilePasses; ++p) op(into.passContacts[p], from.passContacts[p]);
  op(into.passes, from.passes);
}

// Builds the rows of one figure, picked from each of the three records.
struct RowMaker {
  // Both are references, so the maker must not outlive the totals and vector it was built over.
  // Each add appends to the caller's vector.
  const StepProfileTotals& totals;
  std::vector<ProfileRow>& rows;

  template <typename Pick>
  void add(std::string name, bool time, Pick pick) {
    const double scale = time ? 1e-3 : 1.0;  // nanoseconds to microseconds
    ProfileRow row;
    row.name = std::move(name);
    row.unit = time ? "us" : "";
    // A stepNs of 2500 shows as 2.5 us, while a count of 7 stays 7.0.
    row.now = static_cast<double>(pick(totals.now)) * scale;
    row.largest = static_cast<double>(pick(totals.largest)) * scale;
    // With no steps seen, average keeps its default 0 instead of dividing by zero.
    if (totals.steps > 0) {
      const double sum = static_cast<double>(pick(totals.sum));
      // Dividing in double keeps the fraction: steps of 1000, 2000 and 4000 ns sum to 7000,
      // averaging 2333.3 ns, shown as 2.3333 us.
      row.average = sum / static_cast<double>(totals.steps) * scale;
    }
    rows.push_back(std::move(row));
  }
};

}  // namespace

// now is replaced, sum grows, and largest keeps each figure's maximum separately, so its fields
// may come from different steps.
void addStep(StepProfileTotals& totals, const StepProfile& step) {
  ++totals.steps;
  totals.now = step;
  eachFigure(totals.sum, step, [](std::uint64_t& a, std::uint64_t b) { a += b; });
  eachFigure(totals.largest, step, [](std::uint64_t& a, std::uint64_t b) { a = std::max(a, b); });
}

std::vector<ProfileRow> profileRows(const StepProfileTotals& totals) {
  // The clamp keeps passNs[p] and passContacts[p] within their arrays even if some step reported
  // more passes. For example, largest.passes of 3 gives rows for passes 1 to 3.
  const int passes = static_cast<int>(
      std::min<std::uint64_t>(totals.largest.passes, static_cast<std::uint64_t>(kProfilePasses)));
  std::vector<ProfileRow> rows;
  RowMaker make{totals, rows};
  make.add("step", true, [](const StepProfile& s) { return s.stepNs; });
  make.add("broad phase", true, [](const StepProfile& s) { return s.broadPhaseNs; });
  make.add("gravity and integration", true, [](const StepProfile& s) { return s.integrationNs; });
  // p is captured by value, so each picker reads its own pass's entry.
  for (int p = 0; p < passes; ++p)
    make.add("contact pass " + std::to_string(p + 1), true,
             [p](const StepProfile& s) { return s.passNs[p]; });
  make.add("damping", true, [](const StepProfile& s) { return s.dampingNs; });
  make.add("rooms tested", false, [](const StepProfile& s) { return s.roomsTested; });
  make.add("contact tests", false, [](const StepProfile& s) { return s.contactTests; });
  for (int p = 0; p < passes; ++p)
    make.add("contacts in pass " + std::to_string(p + 1), false,
             [p](const StepProfile& s) { return s.passContacts[p]; });
  make.add("passes", false, [](const StepProfile& s) { return s.passes; });
  return rows;
}

}  // namespace Physics
}  // namespace Veruruve
