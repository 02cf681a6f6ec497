/*
 * Resolves a file name against a directory, first exactly, then by a scan that ignores ASCII case;
 * when the scan does not settle on one entry, the name comes back as given.
 */
#include "core/CollectionNames.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <string_view>

namespace core {

namespace {

// ASCII letters only, whatever the locale: names differ there and nowhere else on the media
// these names come from.
bool SameIgnoringCase(std::string_view a, std::string_view b) {
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

}  // namespace

std::string CollectionName(const std::string& directory, const std::string& name) {
  const std::string dir = directory.empty() ? "." : directory;
  const std::string exact = dir + "/" + name;
  struct stat info {};
  // lstat, so that a dangling link still counts as an entry. An error other than ENOENT does not
  // show that the name is absent, so no scan follows.
  if (::lstat(exact.c_str(), &info) == 0 || errno != ENOENT) return name;

  const std::unique_ptr<DIR, int (*)(DIR*)> entries(::opendir(dir.c_str()), ::closedir);
  if (!entries) return name;
  std::string found;
  int matches = 0;
  while (const dirent* entry = ::readdir(entries.get())) {
    if (!SameIgnoringCase(entry->d_name, name)) continue;
    found = entry->d_name;
    // With A.EXE and A.exe both present, a.exe stays a.exe: a choice would hang on readdir's
    // order.
    if (++matches > 1) return name;
  }
  return matches == 1 ? found : name;
}

}  // namespace core
