#pragma once
// Where a program of the collection lies: the directory, a separator unless the directory
// already ends with one, and the program's name.
#include <string>

namespace core {

// "" when the directory is unknown (empty).
std::string ProgramPath(const std::string& directory, const std::string& name);

}  // namespace core
