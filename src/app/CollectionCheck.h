#pragma once
// `quillore --check`: what each letter of the collection in the current directory would do.
#include <functional>
#include <iosfwd>
#include <string>

#include "sys/Opener.h"

using OpenerQuery = std::function<sys::OpenerInfo(const std::string& path)>;

// Prints the summary file's format and one row per letter a..z: what its file is, whether a
// press would start something, and the summary the letter shows. True when at least one
// letter starts something.
bool RunCollectionCheck(std::ostream& out, const OpenerQuery& opener = sys::QueryOpener);
