#pragma once
// How a summary file reads, stated a second time for comparison with the reader: the whole
// text at once, split with string searches, decoded with Qt and the code page's table.
#include <string_view>

#include "core/Summaries.h"

struct ReferenceReading {
  core::SummaryTable Entries;
  core::SummaryFormat Format;
  int LineCount;
  int FileLineCount;  // every line, the 27th and later too
};

// `file` must be shorter than the reader's read limit.
ReferenceReading ReferenceRead(std::string_view file, std::string_view defaultText);
