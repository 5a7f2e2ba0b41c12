// Comparing a run with a saved trajectory as it goes: each CSV row the run
// would print against the next line of the saved file, stopping at the first
// difference, which is named by its step, body and column.
#pragma once

#include <cstdint>
#include <istream>
#include <string>

#include "geometry/read_file.h"

struct CsvComparison {
  std::istream* saved = nullptr;  // the saved CSV; not owned
  // The reader under saved when it is a file on disk: tells a failed read
  // from the file's end. Not owned; null for text in memory.
  const FileInput* file = nullptr;
  bool readFailed = false;        // the saved file could not be read to its end
  std::string name;               // the file's name, for messages
  std::uint64_t line = 0;         // lines of the saved file read so far
  std::uint64_t rows = 0;         // rows compared and found identical, header included
};

// Compares row (one CSV line, its "\n" included, the header too) with the
// saved file's next line. False at the first difference, with error one line
// naming the file's line, the row's step and body, the column and both
// values, or saying that the file ended first; field values from the file
// are shown cut to a readable length, control characters escaped. A read
// that fails sets readFailed, with error naming the file and the reason.
bool CsvComparison_Row(CsvComparison& comparison, const std::string& row, std::string* error);
// After the run's last row: false, with error, when the file goes on.
bool CsvComparison_End(CsvComparison& comparison, std::string* error);
