/*
 * Joins two strings into a path, without checking that it exists on disk.
 */
#include "core/ProgramPath.h"

namespace core {

std::string ProgramPath(const std::string& directory, const std::string& name) {
  if (directory.empty()) return std::string();
  std::string path = directory;
  if (path.back() != '/') path += '/';
  return path + name;
}

}  // namespace core
