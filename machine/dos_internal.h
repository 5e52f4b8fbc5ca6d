// What the parts of the DOS services share among themselves, for machine/ only: the arena
// (dos_arena.cpp), the handles and the lock (dos_files.cpp), the name table and the search
// (dos_name_table.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform::dos::internal {

// The read-ahead of a file, and the chunk the name file is read in.
constexpr std::size_t ReadBufferBytes = 4096;

// ---- dos_arena.cpp ----------------------------------------------------------

// A fresh arena of the size of the memory setting.
void ResetArena();

// ---- dos_files.cpp ----------------------------------------------------------

// Every handle closed (a created file dropped, its old file kept) and the lock released.
void ResetFiles();
// Only regular files: a directory listed as a picture fails to open, and a
// named pipe must not hang the program. -1 on failure.
int OpenRegularFile(const std::string& path);
// The real name in `directory` equal to `name` ignoring case: the name itself
// when it exists, else the first in byte order.
bool FindRealName(const std::string& directory, std::string_view name, std::string& realName);
// Whether this program holds the current directory's lock.
bool DirectoryLocked();

// ---- dos_name_table.cpp -----------------------------------------------------

// No name table, no links known and no directory search.
void ResetNameTable();
// The name table and the links are of another directory: forgotten.
void ForgetDirectoryNames();
// Reads the current directory and gives each entry its DOS name.
void ReadNameTable();
// The real name of a DOS name of the name table.
bool FindDosName(std::string_view name, std::string& realName);

}  // namespace platform::dos::internal
