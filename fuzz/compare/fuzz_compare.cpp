// Feeds arbitrary bytes to chamber-sim --compare as the saved CSV, against a
// run of a few rows as chamber-sim prints them (the first byte says how
// many). The comparison must never crash, must stop at the first difference
// with a message, and must agree row by row with a plain line comparison.
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "session/session.h"
#include "tools/chamber-sim/compare.h"

namespace {

using fuzz_support::check;

// The run: the header and rows of two bodies falling, one of them in two
// rooms.
std::vector<std::string> runRows(std::size_t count) {
  std::vector<std::string> rows{Replay_CsvHeader()};
  const std::uint32_t rooms[2] = {0, 3};
  for (std::uint64_t step = 0; rows.size() < count; ++step)
    for (std::size_t body = 0; body < 2 && rows.size() < count; ++body) {
      const float t = static_cast<float>(step) * 0.01f;
      rows.push_back(Replay_CsvRow(step, body, vec3f(0.25f * body, 0.5f - t * t, -0.0f), vec3f(0, -2 * t, 1e-7f),
                                   vec3f(0, -1, 0), rooms, body + 1));
    }
  return rows;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::vector<std::string> rows = runRows(data[0] % 8);
  const std::string saved(reinterpret_cast<const char*>(data + 1), size - 1);
  std::istringstream in(saved);
  CsvComparison comparison;
  comparison.saved = &in;
  comparison.name = "saved.csv";

  // The plain reading: the file's lines, a final "\r" dropped from each.
  std::vector<std::string> lines;
  {
    std::istringstream plain(saved);
    std::string line;
    while (std::getline(plain, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      lines.push_back(line);
    }
  }

  std::string error;
  std::size_t compared = 0;
  for (const std::string& row : rows) {
    const bool same = CsvComparison_Row(comparison, row, &error);
    const std::string ours = row.substr(0, row.size() - 1);
    check(same == (compared < lines.size() && lines[compared] == ours));
    if (!same) {
      check(!error.empty());
      return 0;
    }
    ++compared;
  }
  check(comparison.rows == rows.size());
  check(CsvComparison_End(comparison, &error) == (lines.size() == rows.size()));
  return 0;
}
