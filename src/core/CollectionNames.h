#pragma once
// Names of a collection's files as they are found on media written elsewhere: A.EXE for a.exe,
// SOMMAIRE.TXT for Sommaire.txt.
#include <string>

namespace core {

// The name under which `name` is found in `directory` ("" for the current one): `name` itself
// when an entry of that name exists (whatever it is); otherwise the one entry whose name equals
// it ignoring the case of ASCII letters, when exactly one does; otherwise `name`.
std::string CollectionName(const std::string& directory, const std::string& name);

}  // namespace core
