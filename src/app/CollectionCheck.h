#pragma once
// `quillore --check`: what each letter of the collection in the current directory would do.
#include <functional>
#include <iosfwd>
#include <string>

#include "sys/Opener.h"

using OpenerQuery = std::function<sys::OpenerInfo(const std::string& path)>;

// What the collection's quillore.ini gives, as the windows' side reads it (its pictures need
// the toolkit): lines to print, and the status line's default text it leaves.
struct LookSummary {
  std::string Text;
  std::string DefaultStatus;
};
using LookQuery = std::function<LookSummary()>;

// Prints the summary file's format and one row per letter a..z: what its file is, whether a
// press would start something, and the summary the letter shows, after what `look` says of
// the collection's own look (nothing without it). True when at least one letter starts
// something.
bool RunCollectionCheck(std::ostream& out, const OpenerQuery& opener = sys::QueryOpener,
                        const LookQuery& look = {});
