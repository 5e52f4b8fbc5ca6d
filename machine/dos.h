// The DOS services the program calls, provided on Linux: a memory arena,
// files by handle, text lines, the "*.GIF" directory search with DOS names,
// the current directory, the program's own path, child programs, device
// information, the time of day and the program's end.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "machine/dos_names.h"

namespace platform::dos {

// Puts the DOS services into their start-up state: a fresh arena of the size
// of the memory setting, every handle closed (a created file is dropped, its
// old file kept), no directory search and no name table. In-memory files stay.
void ResetDos();

// ---- Memory -------------------------------------------------------------
// A fixed arena of the size of the memory setting. Allocations follow one
// another without gaps and live to the end of the run.
uint32_t LargestFreeBlock();
// nullptr when the arena cannot hold `size` more bytes.
uint8_t* Allocate(uint32_t size);
// The arena's memory file (close-on-exec: children get sealed copies only).
int ArenaFileDescriptor();
// Offset of a pointer into the arena within that memory file.
uint32_t ArenaOffset(const uint8_t* p);
// A child cannot read its parent's memory, and must not change it: a copy of
// `bytes` in a memory file sealed against writing, growing and shrinking,
// opened read-only, for RunProgram's inheritedDescriptors; -1 when none could
// be made. The caller closes it with EndSharing after the run.
int ShareReadOnly(std::span<const uint8_t> bytes);
// The whole arena shared so, at the same offsets as in ArenaOffset.
int ShareArena();
void EndSharing(int descriptor);

// ---- Files --------------------------------------------------------------
using Handle = int;
constexpr Handle NoHandle = -1;

// Opens for reading: a DOS name of the current directory (as the directory
// search gave it, or any case of a real name), or a path. NoHandle on failure.
Handle Open(std::string_view name);
// Reads up to out.size() bytes; returns how many were there.
std::size_t Read(Handle handle, std::span<uint8_t> out);
// Text lines: true when no line is left.
bool EndOfFile(Handle handle);
// The next line without its line end (LF or CR LF), cut to out.size(); the
// rest of a longer line is skipped. Returns the number of bytes stored.
std::size_t ReadLine(Handle handle, std::span<uint8_t> out);

// Creates a file in the current directory, replacing any old one of the same
// name in any case, or opens the device "LPT1". The new contents replace the
// old file only when Close succeeds (the data and the directory synced to the
// disk), so a failed write or a crash never leaves a truncated file. Fails on a
// read-only file or directory.
Handle Create(std::string_view name);
bool Write(Handle handle, std::span<const uint8_t> bytes);
// For a created file, puts it in place; false when that failed.
bool Close(Handle handle);
// For a created file, drops it and keeps the old one.
void Abandon(Handle handle);
// Removes a file of the current directory, found whatever its case; true when
// none of that name is left.
bool Delete(std::string_view name);

// Standard output and standard error (DOS handles 1 and 2), for what the
// program prints without its screen. WriteStandardOutput is false, with errno
// telling why, when not all of it was written; so it is when standard output
// was closed when the program started (MarkStandardOutputClosed).
bool WriteStandardOutput(std::string_view text);
void MarkStandardOutputClosed();
void WriteStandardError(std::string_view text);

// In-memory files that Open finds before the file system (fuzzing and
// benchmarks read pictures from memory).
void AddMemoryFile(std::string_view name, std::span<const uint8_t> contents);
void ClearMemoryFiles();

// ---- Directory search ---------------------------------------------------
constexpr uint8_t AttrReadOnly = 0x01;
constexpr uint8_t AttrHidden = 0x02;
constexpr uint8_t AttrSystem = 0x04;
constexpr uint8_t AttrVolume = 0x08;
constexpr uint8_t AttrDirectory = 0x10;
constexpr uint8_t AttrArchive = 0x20;

struct SearchEntry {
    char name[13] = {};  // NAME.EXT, at most 12 characters, NUL-terminated
    uint8_t attributes = 0;
};

// Searches the current directory. Each entry is given by its DOS name: upper
// case, a base name of at most eight characters; a real name that does not fit,
// or clashes with another after upper-casing, gets a short alias (HOLIDA~1.GIF).
// Directories take part only when the attribute mask asks for them.
bool FindFirst(std::string_view mask, uint8_t attributes, SearchEntry& entry);
bool FindNext(SearchEntry& entry);
// A quick look, giving no names: whether an entry's real last extension
// matches the mask's ("*.GIF" and "photo.gif"), so that FindFirst may find it.
bool MayFind(std::string_view mask);

// ---- Names kept beside the catalogue --------------------------------------
// The name file beside GIF.DTA keeps the DOS name given to each listed real
// name that is not its own DOS name, so that a picture keeps its DOS name (and
// the catalogue its record) whatever other files come and go. It is read with
// every search; a name never seen before gets a new alias.
constexpr std::string_view NameFileName = "GIF.NAM";

// The name file at the last search: read whole (or not there), or not read at
// all, being over NameFileLimit bytes or unreadable. One not read is never
// written over, and none of its links is known.
enum class NameFileStatus : uint8_t { Read, TooLarge, Unreadable };
constexpr std::size_t NameFileLimit = std::size_t(16) << 20;
NameFileStatus NameFileState();
// Writes the name file, when its links changed: those of the names the
// searches listed, and those of the file whose real name is still there or
// whose DOS name is in use (ProgramHooks::nameInUse). True when the file holds them; false, and
// nothing written, when it could not be read. Call it under the directory's lock, before the
// catalogue is written.
bool SaveNameFile();
// Whether a DOS name of the current directory is surely the file that had it
// when the catalogue was last written: the name file is there and the name
// came from it, or is the real name itself.
bool NameFromNameFile(std::string_view dosName);
// The real file name of a DOS name of the current directory; empty when the
// name is not known. Valid until the next search.
std::string_view RealFileName(std::string_view dosName);
// The same in code page 437, for the screen; empty also when the real name is
// the DOS name itself.
std::string_view RealNameOnScreen(std::string_view dosName);

// ---- Saving beside the pictures -------------------------------------------
enum class DirectoryAccess : uint8_t {
    Locked,    // the lock is held: write, then UnlockDirectory
    ReadOnly,  // `fileName` cannot be created or written here: no permission, read-only media
    Unlocked,  // no lock for another reason (a full disk): writes may still be tried
};
// Takes the exclusive lock for replacing `fileName` and the name file in the
// current directory (flock on a lock file beside them), waiting while another
// program holds it, and removes temporary files that a killed writer left.
DirectoryAccess LockDirectory(std::string_view fileName);
void UnlockDirectory();

// ---- Directories and programs -------------------------------------------
std::string CurrentDirectory();
// An empty path succeeds and changes nothing. "~" and a path starting "~/"
// are taken from the home folder ($HOME).
bool ChangeDirectory(std::string_view path);
std::string OwnProgramPath();
// The folders an installed program's files are looked for in after its own
// folder, nearest first: $XDG_CONFIG_HOME/kavelo (~/.config/kavelo when that
// is not set), /etc/kavelo, the install's share/kavelo as seen from the
// program's folder, and the share/kavelo of the prefix it was built for. An
// entry is empty where there is none (no home folder, or the same folder).
constexpr int ConfigFolderCount = 4;
std::array<std::string, ConfigFolderCount> ConfigFolders();

// Whether `path` is a regular file this user may run: a search for a program
// passes over anything else of its name.
bool IsProgramFile(std::string_view path);
// Starts a program with an argument vector (no shell) from the current
// directory, inheriting only `inheritedDescriptors` (at their numbers) besides
// the standard three, in a process group of its own. Returns the DOS error
// number: 0 when it started, 2 when it was not found, 8 when there was not
// enough memory, 5 when it may not be run, 31 otherwise. One program runs at
// a time.
int StartProgram(std::string_view path, std::span<const std::string> arguments,
                 std::span<const int> inheritedDescriptors = {});
// The system's error number (errno) behind the last StartProgram's DOS error,
// for saying why; 0 when it started.
int LastStartError();
// While the started program runs: waits a few milliseconds for it to end, so
// that the caller can poll the keyboard (and the frontend keep the window
// alive) between calls. True once it has ended (also when none was started).
bool ProgramEnded();
// Ends the started program, if one runs: SIGTERM to its process group, then
// SIGKILL after a short grace.
void StopProgram();
// How the last started program ended.
struct ProgramEnd {
    bool signalled = false;  // ended by a signal (`code` is its number)
    int code = 0;            // exit status, or the signal
};
ProgramEnd LastProgramEnd();
// StartProgram, then ProgramEnded until it has; for callers with nothing to
// poll.
int RunProgram(std::string_view path, std::span<const std::string> arguments,
               std::span<const int> inheritedDescriptors = {});

// Device information (IOCTL 4400h and 4401h): accepted and ignored.
uint16_t GetDeviceInfo(Handle handle);
void SetDeviceInfo(Handle handle, uint16_t info);

// ---- Time and the end ---------------------------------------------------
struct Time {
    uint8_t hours = 0, minutes = 0, seconds = 0, hundredths = 0;
};
// The local time; virtual, and starting at a fixed time, when headless.
Time TimeOfDay();

// Ends the program: a running child is stopped, the frontend shut down and
// the printer closed. Once an error has been reported, a 0 becomes 1.
[[noreturn]] void EndProgram(int exitCode);
// An error that ends the program: the message goes to standard error at once
// ("kavelo: MESSAGE"), and the program's end, however it comes (the window
// closed too), has exit code 1.
void ReportFatalError(std::string_view message);
// ReportFatalError, then the screen as it is stays until the user dismisses
// it (window), then the end with exit code 1.
[[noreturn]] void EndProgramOnError(std::string_view message);

}  // namespace platform::dos
