/*
 * Checks a run's CSV rows one at a time against the lines of a saved file read through
 * comparison.saved, and turns the first mismatch into a one-line message. CsvComparison_Row is
 * called for the header and then for each row. It advances comparison.line for each saved line
 * read and comparison.rows for each identical one. CsvComparison_End is called once after the last
 * row to catch a file that goes on. Both tell a failed read from the file's end only through
 * comparison.file, which sets readFailed.
 */
#include "tools/chamber-sim/compare.h"

#include <vector>

#include "geometry/echo_text.h"
#include "session/session.h"

namespace {

// Splits at every comma with no quoting, so "a,,b" gives three fields and an empty line gives one
// empty field.
std::vector<std::string> fields(const std::string& line) {
  std::vector<std::string> out;
  std::size_t begin = 0;
  while (true) {
    const std::size_t comma = line.find(',', begin);
    out.push_back(line.substr(begin, comma == std::string::npos ? std::string::npos : comma - begin));
    if (comma == std::string::npos) return out;
    begin = comma + 1;
  }
}

std::string withoutNewline(std::string line) {
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  return line;
}

// A value quoted for a message; an absent one says so.
std::string shown(const std::vector<std::string>& values, std::size_t i) {
  return i < values.size() ? EchoQuoted(values[i]) : "nothing";
}

// After the saved file gave no line: true, with error, when a read failed.
bool readFailed(CsvComparison& comparison, std::string* error) {
  // Without a file reader (text in memory), a failed getline is always taken as the file's end.
  if (!comparison.file || comparison.file->error() == 0) return false;
  comparison.readFailed = true;
  *error = "cannot read " + comparison.name + " after line " + std::to_string(comparison.line) +
           ": " + FileErrorText(comparison.file->error());
  return true;
}

}  // namespace

bool CsvComparison_Row(CsvComparison& comparison, const std::string& row, std::string* error) {
  const std::string ours = withoutNewline(row);
  // line is still 0 only on the first call, so that call compares the header.
  const bool header = comparison.line == 0;
  const std::vector<std::string> ourFields = fields(ours);
  std::string theirs;
  if (!std::getline(*comparison.saved, theirs)) {
    if (readFailed(comparison, error)) return false;
    *error = comparison.name + " ends after line " + std::to_string(comparison.line) +
             (header ? "" : "; the run goes on with step " + ourFields[0] + ", body " + ourFields[1]);
    return false;
  }
  ++comparison.line;
  // Only one trailing '\r' is dropped, so a saved line ending in "\r\r" never matches.
  if (!theirs.empty() && theirs.back() == '\r') theirs.pop_back();
  if (theirs == ours) {
    ++comparison.rows;
    return true;
  }
  const std::string where = comparison.name + ":" + std::to_string(comparison.line) + ": ";
  if (header) {
    *error = where + "not the header of chamber-sim's CSV";
    return false;
  }
  const std::vector<std::string> theirFields = fields(theirs);
  const std::vector<std::string> columns = fields(withoutNewline(Replay_CsvHeaderWithOrientation()));
  // column stops at the first differing field, or at the shorter line's length. For example,
  // "3,0,1.5" against "3,0,1.6" gives column 2, named by the header's third name; a missing side
  // shows as "nothing".
  std::size_t column = 0;
  while (column < ourFields.size() && column < theirFields.size() &&
         ourFields[column] == theirFields[column])
    ++column;
  // Past the header's names, the column is named by its 1-based number.
  const std::string columnName = column < columns.size() ? columns[column] : std::to_string(column + 1);
  *error = where + "step " + ourFields[0] + ", body " + ourFields[1] + ", column " + columnName +
           ": the run gives " + shown(ourFields, column) + ", the file has " +
           shown(theirFields, column);
  return false;
}

bool CsvComparison_End(CsvComparison& comparison, std::string* error) {
  std::string extra;
  // Any further line, even an empty one, means the file outlasts the run.
  if (!std::getline(*comparison.saved, extra)) return !readFailed(comparison, error);
  *error = comparison.name + ":" + std::to_string(comparison.line + 1) +
           ": the run has ended, the file goes on";
  return false;
}
