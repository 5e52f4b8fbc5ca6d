#include "machine/dos.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

#include "machine/dos_names.h"
#include "machine/frontend.h"
#include "machine/machine.h"
#include "machine/printer.h"
#include "machine/settings.h"
#include "machine/version.h"
#include "machine/program_hooks.h"

namespace platform::dos {

namespace {

// ---- Memory ---------------------------------------------------------------

struct Arena {
    uint8_t* base = nullptr;
    uint32_t size = 0;
    uint32_t used = 0;
    int fd = -1;  // the memory file; -1 when only an anonymous mapping could be had
    bool built = false;
};

Arena TheArena;

void ReleaseArena() {
    if (TheArena.base != nullptr) munmap(TheArena.base, TheArena.size);
    if (TheArena.fd >= 0) close(TheArena.fd);
    TheArena = {};
}

void BuildArena(uint32_t size) {
    ReleaseArena();
    TheArena.built = true;
    if (size == 0) return;
    // Close-on-exec: a print driver is handed a sealed copy (ShareArena), never this.
    int fd = memfd_create("kavelo-memory", MFD_CLOEXEC);
    if (fd >= 0 && ftruncate(fd, off_t(size)) != 0) {
        close(fd);
        fd = -1;
    }
    void* memory = MAP_FAILED;
    if (fd >= 0) {
        memory = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        if (memory == MAP_FAILED) {
            close(fd);
            fd = -1;
        }
    }
    if (memory == MAP_FAILED) {
        memory = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    }
    if (memory == MAP_FAILED) return;  // an arena of size 0: every allocation fails
    TheArena.base = static_cast<uint8_t*>(memory);
    TheArena.size = size;
    TheArena.fd = fd;
}

// The arena is built on first use, after the settings have been read.
Arena& BuiltArena() {
    if (!TheArena.built) BuildArena(TheSettings.memory);
    return TheArena;
}

// ---- Handles --------------------------------------------------------------

enum class HandleKind { Free, File, Memory, Created, Printer };

constexpr int HandleCount = 16;
constexpr std::size_t ReadBufferBytes = 4096;
constexpr std::string_view PrinterName = "LPT1";

using Contents = std::shared_ptr<const std::vector<uint8_t>>;

struct OpenFile {
    HandleKind kind = HandleKind::Free;
    int fd = -1;
    Contents memory;           // in-memory file
    std::size_t position = 0;  // read position in the in-memory file
    // Read-ahead of a file, so that text lines need not be read byte by byte.
    std::array<uint8_t, ReadBufferBytes> buffer{};
    std::size_t bufferStart = 0;
    std::size_t bufferEnd = 0;
    bool writeFailed = false;
    std::string temporaryPath;  // created file: written here, renamed to targetPath
    std::string targetPath;
};

std::array<OpenFile, HandleCount> OpenFiles;

struct MemoryFile {
    std::string name;
    Contents contents;
};

std::vector<MemoryFile> MemoryFiles;

OpenFile* InUse(Handle handle) {
    if (handle < 0 || handle >= HandleCount) return nullptr;
    OpenFile& file = OpenFiles[std::size_t(handle)];
    return file.kind == HandleKind::Free ? nullptr : &file;
}

Handle FreeHandle() {
    for (int i = 0; i < HandleCount; ++i) {
        if (OpenFiles[std::size_t(i)].kind == HandleKind::Free) return i;
    }
    return NoHandle;
}

void Release(OpenFile& file) {
    file.kind = HandleKind::Free;
    file.fd = -1;
    file.memory.reset();
    file.position = file.bufferStart = file.bufferEnd = 0;
    file.writeFailed = false;
    file.temporaryPath.clear();
    file.targetPath.clear();
}

// Closes without putting a created file in place.
void Drop(OpenFile& file) {
    if (file.fd >= 0) close(file.fd);
    if (file.kind == HandleKind::Created) unlink(file.temporaryPath.c_str());
    Release(file);
}

// ---- Reading --------------------------------------------------------------

bool PeekByte(OpenFile& file, uint8_t& byte) {
    if (file.kind == HandleKind::Memory) {
        if (file.position >= file.memory->size()) return false;
        byte = (*file.memory)[file.position];
        return true;
    }
    if (file.kind != HandleKind::File) return false;
    if (file.bufferStart == file.bufferEnd) {
        ssize_t count;
        do count = read(file.fd, file.buffer.data(), file.buffer.size());
        while (count < 0 && errno == EINTR);
        file.bufferStart = 0;
        file.bufferEnd = count > 0 ? std::size_t(count) : 0;
        if (count <= 0) return false;
    }
    byte = file.buffer[file.bufferStart];
    return true;
}

void TakeByte(OpenFile& file) {
    if (file.kind == HandleKind::Memory) {
        ++file.position;
    } else {
        ++file.bufferStart;
    }
}

std::size_t ReadMemory(OpenFile& file, std::span<uint8_t> out) {
    const std::size_t count = std::min(out.size(), file.memory->size() - file.position);
    std::copy_n(file.memory->begin() + std::ptrdiff_t(file.position), count, out.begin());
    file.position += count;
    return count;
}

// What the read-ahead holds first, then straight from the file.
std::size_t ReadFile(OpenFile& file, std::span<uint8_t> out) {
    std::size_t count = std::min(out.size(), file.bufferEnd - file.bufferStart);
    std::copy_n(file.buffer.begin() + std::ptrdiff_t(file.bufferStart), count, out.begin());
    file.bufferStart += count;
    while (count < out.size()) {
        const ssize_t got = read(file.fd, out.data() + count, out.size() - count);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        count += std::size_t(got);
    }
    return count;
}

bool WriteAll(int fd, std::span<const uint8_t> bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t wrote = write(fd, bytes.data() + done, bytes.size() - done);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) return false;
        done += std::size_t(wrote);
    }
    return true;
}

// ---- Names ----------------------------------------------------------------

struct DirectoryEntry {
    std::string realName;
    std::string dosName;
    uint8_t attributes = 0;
};

// The entries of the current directory with their DOS names, sorted by real
// name; every open by DOS name goes through it. Rebuilt by each directory
// search, and when a name to open is not in it.
std::vector<DirectoryEntry> NameTable;

// The current directory's links of real names to DOS names: those of the name
// file and those given in this run, so that a name never changes while the
// program runs, even where the name file cannot be written.
struct KnownName {
    std::string dosName;
    bool inFile = false;  // the name file holds this link
    bool listed = false;  // a directory search listed it
    // Given without the lock: another program may have given the name, and
    // the name file's link wins.
    bool tentative = false;
};

// The links by real name, in the name file's order, and by DOS name: every
// look-up is one step, so that a name file of many thousands of links is read
// in linear time.
using Links = std::map<std::string, KnownName, std::less<>>;

// Which name file was read: another program replaces it (a new inode), an
// editor changes its time or size.
struct FileVersion {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = -1;
    timespec modified{};
    bool operator==(const FileVersion& other) const {
        return device == other.device && inode == other.inode && size == other.size &&
               modified.tv_sec == other.modified.tv_sec &&
               modified.tv_nsec == other.modified.tv_nsec;
    }
};

struct DirectoryNames {
    Links links;
    std::unordered_map<std::string_view, Links::iterator> byDosName;  // views of links' names
    bool fileFound = false;  // the name file was there when the directory was first read
    bool read = false;
    NameFileStatus status = NameFileStatus::Read;  // at the last search
    FileVersion version;                           // of the name file whose links are known
    std::string fileText;  // what the name file held when last read or written
};

DirectoryNames Names;
// The program's check whether a DOS name is still in use.
NameInUse NameCheck() {
    return InstalledHooks().nameInUse;
}

constexpr std::string_view LockFileName = ".kavelo.lock";
// A created file NAME is written as ".NAME.kavelo-" and six random letters or
// digits first, a name no one else gives; one left by a killed writer is
// removed under the lock once it is a minute old.
constexpr std::string_view TemporaryMark = ".kavelo-";
constexpr std::string_view TemporaryPattern = "XXXXXX";
constexpr time_t StaleTemporarySeconds = 60;
int LockDescriptor = -1;

struct Search {
    std::vector<DirectoryEntry> found;  // matching entries, taken at the first call
    std::size_t next = 0;
};

Search TheSearch;

uint8_t AttributesOf(std::string_view name, const struct stat& status) {
    uint8_t attributes = S_ISDIR(status.st_mode) ? AttrDirectory : AttrArchive;
    if (name.front() == '.') attributes |= AttrHidden;
    // No write permission for anyone is the DOS read-only attribute.
    if ((status.st_mode & 0222) == 0) attributes |= AttrReadOnly;
    return attributes;
}

// NameTable is sorted by real name.
bool Present(std::string_view realName) {
    const auto at = std::lower_bound(
        NameTable.begin(), NameTable.end(), realName,
        [](const DirectoryEntry& entry, std::string_view name) { return entry.realName < name; });
    return at != NameTable.end() && at->realName == realName;
}

KnownName* FindLink(std::string_view realName) {
    const auto at = Names.links.find(realName);
    return at == Names.links.end() ? nullptr : &at->second;
}

bool LinkedDosName(std::string_view dosName) {
    return Names.byDosName.count(dosName) != 0;
}

void AddLink(std::string realName, KnownName link) {
    const auto added = Names.links.emplace(std::move(realName), std::move(link)).first;
    Names.byDosName.emplace(added->second.dosName, added);
}

Links::iterator ForgetLink(Links::iterator link) {
    Names.byDosName.erase(link->second.dosName);
    return Names.links.erase(link);
}

// A link given without the lock gives way to the name file's.
void ForgetTentativeLink(Links::iterator link) {
    if (link != Names.links.end() && link->second.tentative) ForgetLink(link);
}

NameFileStatus ReadNameFileText(const std::string& path, std::string& text);
bool FindRealName(const std::string& directory, std::string_view name, std::string& realName);

// The name file's links join those known; a link of this run wins, unless
// it was given without the lock.
void LoadNameFile() {
    std::string realName;
    const bool found = FindRealName(".", NameFileName, realName);
    if (!Names.read) {
        Names.read = true;
        Names.fileFound = found;
    }
    struct stat status;
    FileVersion version;
    if (found && stat(realName.c_str(), &status) == 0)
        version = {status.st_dev, status.st_ino, status.st_size, status.st_mtim};
    // Every search reads the name file; its links are taken in only when it
    // is not the one they came from.
    if (Names.status == NameFileStatus::Read && version == Names.version) return;
    Names.version = version;
    Names.status = NameFileStatus::Read;
    if (!found) return;
    Names.status = ReadNameFileText(realName, Names.fileText);
    if (Names.status != NameFileStatus::Read) return;
    for (NameLink& stored : ParseNameFile(Names.fileText)) {
        ForgetTentativeLink(Names.links.find(stored.realName));
        if (const auto same = Names.byDosName.find(stored.dosName); same != Names.byDosName.end())
            ForgetTentativeLink(same->second);
        if (KnownName* link = FindLink(stored.realName)) {
            link->inFile = link->inFile || link->dosName == stored.dosName;
        } else if (!LinkedDosName(stored.dosName)) {
            AddLink(std::move(stored.realName), {std::move(stored.dosName), true});
        }
    }
}

void ReadNameTable() {
    NameTable.clear();
    DIR* directory = opendir(".");
    if (directory == nullptr) return;
    while (const dirent* entry = readdir(directory)) {
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        struct stat status;
        if (fstatat(dirfd(directory), entry->d_name, &status, 0) != 0) continue;
        if (!S_ISREG(status.st_mode) && !S_ISDIR(status.st_mode)) continue;
        NameTable.push_back({std::string(name), {}, AttributesOf(name, status)});
    }
    closedir(directory);
    std::sort(NameTable.begin(), NameTable.end(),
              [](const auto& a, const auto& b) { return a.realName < b.realName; });

    LoadNameFile();
    // A link of this run whose file is gone, and that nothing uses, is
    // forgotten as the name file forgets it.
    for (auto link = Names.links.begin(); link != Names.links.end();) {
        const bool unused = !link->second.inFile && !Present(link->first) &&
                            (NameCheck() == nullptr || !NameCheck()(link->second.dosName));
        link = unused ? ForgetLink(link) : std::next(link);
    }
    // The links of the files here; those of files that are gone only hold
    // their names.
    std::vector<NameLink> links;
    std::vector<std::string> realNames, dosNames(NameTable.size());
    for (const DirectoryEntry& entry : NameTable) {
        realNames.push_back(entry.realName);
        if (const KnownName* link = FindLink(entry.realName))
            links.push_back({entry.realName, link->dosName});
    }
    AssignDosNames(realNames, dosNames, links, NameCheck(), LinkedDosName);
    for (std::size_t i = 0; i < NameTable.size(); ++i) {
        DirectoryEntry& entry = NameTable[i];
        entry.dosName = dosNames[i];
        if (entry.dosName != entry.realName && FindLink(entry.realName) == nullptr)
            AddLink(entry.realName, {entry.dosName, false, false, LockDescriptor < 0});
    }
}

const DirectoryEntry* FindDosEntry(std::string_view name) {
    const std::string upper = UpperCased(name);
    for (const DirectoryEntry& entry : NameTable) {
        if (entry.dosName == upper) return &entry;
    }
    return nullptr;
}

bool FindDosName(std::string_view name, std::string& realName) {
    const DirectoryEntry* entry = FindDosEntry(name);
    if (entry != nullptr) realName = entry->realName;
    return entry != nullptr;
}

// The real name in `directory` equal to `name` ignoring case: the name itself
// when it exists, else the first in byte order.
bool FindRealName(const std::string& directory, std::string_view name, std::string& realName) {
    DIR* listing = opendir(directory.c_str());
    if (listing == nullptr) return false;
    bool found = false;
    while (const dirent* entry = readdir(listing)) {
        const std::string_view candidate = entry->d_name;
        if (!EqualIgnoringCase(candidate, name)) continue;
        if (candidate == name || !found || candidate < realName) realName = candidate;
        found = true;
        if (candidate == name) break;
    }
    closedir(listing);
    return found;
}

struct SplitPath {
    std::string directory;  // "." for a bare name
    std::string name;
};

SplitPath Split(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string_view::npos) return {".", std::string(path)};
    return {slash == 0 ? "/" : std::string(path.substr(0, slash)),
            std::string(path.substr(slash + 1))};
}

std::string Join(const SplitPath& path) {
    return path.directory == "." ? path.name : path.directory + "/" + path.name;
}

// ---- Opening --------------------------------------------------------------

// Only regular files: a directory listed as a picture fails to open, and a
// named pipe must not hang the program (hence the open without blocking,
// which a regular file's reads ignore).
int OpenRegularFile(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return -1;
    struct stat status;
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        close(fd);
        return -1;
    }
    return fd;
}

// A path as given, or with its last part in another case.
int OpenPath(std::string_view path) {
    const int fd = OpenRegularFile(std::string(path));
    if (fd >= 0) return fd;
    SplitPath split = Split(path);
    std::string realName;
    if (split.name.empty() || !FindRealName(split.directory, split.name, realName)) return -1;
    split.name = realName;
    return OpenRegularFile(Join(split));
}

// A name of the current directory: as the directory search gave it, or any
// case of a real name, or as given.
int OpenInCurrentDirectory(std::string_view name) {
    std::string realName;
    bool known = FindDosName(name, realName);
    if (!known) {
        ReadNameTable();
        known = FindDosName(name, realName);
    }
    if (known) {
        const int fd = OpenRegularFile(realName);
        if (fd >= 0) return fd;
    }
    if (FindRealName(".", name, realName)) {
        const int fd = OpenRegularFile(realName);
        if (fd >= 0) return fd;
    }
    return OpenRegularFile(std::string(name));
}

Contents FindMemoryFile(std::string_view name) {
    for (const MemoryFile& file : MemoryFiles) {
        if (EqualIgnoringCase(file.name, name)) return file.contents;
    }
    return nullptr;
}

// ---- Creating -------------------------------------------------------------

mode_t NewFileMode() {
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

enum class Refusal { None, ReadOnly, Other };

bool ReadOnlyError(int error) {
    return error == EACCES || error == EPERM || error == EROFS;
}

// A file with no write permission at all, and a directory with none, are
// read-only to DOS, for every user: checked by mode as well as by access(2),
// which lets root write anywhere. `mode` receives the mode the new file is
// given.
Refusal CreateRefusal(const std::string& directory, const std::string& target, mode_t& mode) {
    struct stat status;
    if (stat(directory.c_str(), &status) != 0) return Refusal::Other;
    if ((status.st_mode & 0222) == 0) return Refusal::ReadOnly;
    if (access(directory.c_str(), W_OK) != 0)
        return ReadOnlyError(errno) ? Refusal::ReadOnly : Refusal::Other;
    if (lstat(target.c_str(), &status) != 0) {
        mode = NewFileMode();
        return errno == ENOENT ? Refusal::None : Refusal::Other;
    }
    // A symbolic link is replaced by the new file, never written through.
    if (S_ISLNK(status.st_mode)) {
        mode = NewFileMode();
        return Refusal::None;
    }
    if (S_ISDIR(status.st_mode)) return Refusal::Other;
    if ((status.st_mode & 0222) == 0) return Refusal::ReadOnly;
    mode = status.st_mode & 07777;
    return Refusal::None;
}

// The rename is only durable once the directory itself is on the disk; a file
// system that cannot sync a directory says EINVAL and needs none.
bool SyncDirectory(const std::string& directory) {
    const int fd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool synced = fsync(fd) == 0 || errno == EINVAL;
    close(fd);
    return synced;
}

bool PutInPlace(OpenFile& file) {
    bool done = !file.writeFailed && fsync(file.fd) == 0;
    done = close(file.fd) == 0 && done;
    file.fd = -1;
    done = done && rename(file.temporaryPath.c_str(), file.targetPath.c_str()) == 0;
    if (!done) {
        unlink(file.temporaryPath.c_str());
        return false;
    }
    return SyncDirectory(Split(file.targetPath).directory);
}

// ".NAME.kavelo-XXXXXX" beside NAME, for its temporary file.
std::string TemporaryPath(const SplitPath& target) {
    return target.directory + "/." + target.name + std::string(TemporaryMark) +
           std::string(TemporaryPattern);
}

bool IsTemporaryLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// The names TemporaryPath gives, and only those: a dot, a name, the mark and
// the six letters or digits that replaced the pattern.
bool IsTemporaryName(std::string_view name) {
    const std::size_t tail = TemporaryMark.size() + TemporaryPattern.size();
    if (name.size() < 2 + tail || name.front() != '.') return false;
    const std::string_view letters = name.substr(name.size() - TemporaryPattern.size());
    return name.substr(name.size() - tail, TemporaryMark.size()) == TemporaryMark &&
           std::all_of(letters.begin(), letters.end(), IsTemporaryLetter);
}

// Left by a writer that was killed: a regular file of this user's, of a
// temporary name, a minute old. Another program of this user's that writes
// without the lock (which it could not take) is long done with its file by
// then.
bool IsStaleTemporaryFile(const char* name, const struct stat& status, time_t now) {
    return IsTemporaryName(name) && S_ISREG(status.st_mode) && status.st_uid == geteuid() &&
           status.st_mtime <= now - StaleTemporarySeconds;
}

// Only under the lock: no other program is writing one then.
void RemoveStaleTemporaryFiles() {
    DIR* directory = opendir(".");
    if (directory == nullptr) return;
    const time_t now = time(nullptr);
    while (const dirent* entry = readdir(directory)) {
        struct stat status;
        if (fstatat(dirfd(directory), entry->d_name, &status, AT_SYMLINK_NOFOLLOW) == 0 &&
            IsStaleTemporaryFile(entry->d_name, status, now))
            unlinkat(dirfd(directory), entry->d_name, 0);
    }
    closedir(directory);
}

// The lock file, made when it is missing. Never through a symbolic link, and
// only a regular file: what else someone put under its name is not a lock.
int OpenLockFile() {
    const std::string name(LockFileName);
    int fd = open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, NewFileMode());
    if (fd < 0 && errno == EEXIST)
        fd = open(name.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return -1;
    struct stat status;
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        close(fd);
        errno = EINVAL;
        return -1;
    }
    return fd;
}

// Appends what is left of the file; false on a read error or once the text
// is over `limit` bytes (a file that grew while it was read).
bool ReadUpTo(int fd, std::string& text, std::size_t limit) {
    std::array<char, ReadBufferBytes> chunk;
    for (;;) {
        const ssize_t got = read(fd, chunk.data(), chunk.size());
        if (got < 0 && errno == EINTR) continue;
        if (got == 0) return true;
        if (got < 0) return false;
        text.append(chunk.data(), std::size_t(got));
        if (text.size() > limit) return false;
    }
}

// The whole name file, or why not: one over NameFileLimit bytes is not read
// at all, lest part of its links be taken for all of them.
NameFileStatus ReadNameFileText(const std::string& path, std::string& text) {
    text.clear();
    const int fd = OpenRegularFile(path);
    if (fd < 0) return NameFileStatus::Unreadable;
    struct stat status;
    NameFileStatus result = NameFileStatus::Unreadable;
    if (fstat(fd, &status) == 0) {
        const auto size = std::size_t(status.st_size);
        if (size <= NameFileLimit) {
            text.reserve(size);
            if (ReadUpTo(fd, text, NameFileLimit)) result = NameFileStatus::Read;
        }
        if (size > NameFileLimit || text.size() > NameFileLimit) result = NameFileStatus::TooLarge;
    }
    close(fd);
    if (result != NameFileStatus::Read) text.clear();
    return result;
}

constexpr uint64_t MicrosPerDay = 86400ull * 1000000;
constexpr uint64_t VirtualStartMicros = 12ull * 3600 * 1000000;  // 12:00:00.00

Time TimeFromMicros(uint64_t micros) {
    const uint64_t hundredths = (micros % MicrosPerDay) / 10000;
    return {uint8_t(hundredths / 360000), uint8_t(hundredths / 6000 % 60),
            uint8_t(hundredths / 100 % 60), uint8_t(hundredths % 100)};
}

}  // namespace

void ResetDos() {
    for (OpenFile& file : OpenFiles) Drop(file);
    BuildArena(TheSettings.memory);
    NameTable.clear();
    Names = {};
    UnlockDirectory();
    TheSearch = {};
}

// ---- Memory ---------------------------------------------------------------

uint32_t LargestFreeBlock() {
    NoteDeviceAccess();
    const Arena& arena = BuiltArena();
    return arena.size - arena.used;
}

uint8_t* Allocate(uint32_t size) {
    NoteDeviceAccess();
    Arena& arena = BuiltArena();
    if (size > arena.size - arena.used) return nullptr;
    uint8_t* block = arena.base + arena.used;
    arena.used += size;
    return block;
}

int ArenaFileDescriptor() {
    NoteDeviceAccess();
    return BuiltArena().fd;
}

int ShareArena() {
    NoteDeviceAccess();
    const Arena& arena = BuiltArena();
    return ShareReadOnly({arena.base, arena.size});
}

uint32_t ArenaOffset(const uint8_t* p) {
    NoteDeviceAccess();
    const Arena& arena = BuiltArena();
    if (arena.base == nullptr || p < arena.base || p > arena.base + arena.size) return UINT32_MAX;
    return uint32_t(p - arena.base);
}

// ---- Files ----------------------------------------------------------------

Handle Open(std::string_view name) {
    NoteDeviceAccess();
    const Handle handle = FreeHandle();
    if (handle == NoHandle) return NoHandle;
    OpenFile& file = OpenFiles[std::size_t(handle)];
    if (Contents contents = FindMemoryFile(name)) {
        file.kind = HandleKind::Memory;
        file.memory = std::move(contents);
        return handle;
    }
    const bool isPath = name.find('/') != std::string_view::npos;
    const int fd = isPath ? OpenPath(name) : OpenInCurrentDirectory(name);
    if (fd < 0) return NoHandle;
    file.kind = HandleKind::File;
    file.fd = fd;
    return handle;
}

std::size_t Read(Handle handle, std::span<uint8_t> out) {
    NoteDeviceAccess();
    OpenFile* file = InUse(handle);
    if (file == nullptr) return 0;
    if (file->kind == HandleKind::Memory) return ReadMemory(*file, out);
    if (file->kind == HandleKind::File) return ReadFile(*file, out);
    return 0;
}

bool EndOfFile(Handle handle) {
    NoteDeviceAccess();
    OpenFile* file = InUse(handle);
    uint8_t byte;
    return file == nullptr || !PeekByte(*file, byte);
}

std::size_t ReadLine(Handle handle, std::span<uint8_t> out) {
    NoteDeviceAccess();
    OpenFile* file = InUse(handle);
    if (file == nullptr) return 0;
    std::size_t stored = 0;
    uint8_t byte;
    while (PeekByte(*file, byte)) {
        TakeByte(*file);
        if (byte == '\n') break;
        if (byte == '\r') {
            // CR LF ends the line, and so does a CR at the end of the file.
            uint8_t next;
            if (!PeekByte(*file, next)) break;
            if (next == '\n') {
                TakeByte(*file);
                break;
            }
        }
        if (stored < out.size()) out[stored++] = byte;
    }
    return stored;
}

Handle Create(std::string_view name) {
    NoteDeviceAccess();
    const Handle handle = FreeHandle();
    if (handle == NoHandle) return NoHandle;
    OpenFile& file = OpenFiles[std::size_t(handle)];
    if (EqualIgnoringCase(name, PrinterName)) {
        file.kind = HandleKind::Printer;
        return handle;
    }
    SplitPath target = Split(name);
    if (target.name.empty()) return NoHandle;
    // An existing file keeps its own name whatever case the caller used.
    std::string realName;
    if (FindRealName(target.directory, target.name, realName)) target.name = realName;
    const std::string targetPath = Join(target);
    mode_t mode = 0;
    if (CreateRefusal(target.directory, targetPath, mode) != Refusal::None) return NoHandle;

    std::string temporaryPath = TemporaryPath(target);
    // Made anew (mkostemp's O_EXCL), never through a link.
    const int fd = mkostemp(temporaryPath.data(), O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return NoHandle;
    // Should this fail, the file is merely left private to its owner.
    fchmod(fd, mode);
    file.kind = HandleKind::Created;
    file.fd = fd;
    file.temporaryPath = std::move(temporaryPath);
    file.targetPath = targetPath;
    return handle;
}

bool Write(Handle handle, std::span<const uint8_t> bytes) {
    NoteDeviceAccess();
    OpenFile* file = InUse(handle);
    if (file == nullptr) return false;
    if (file->kind == HandleKind::Printer) {
        printer::Write(bytes);
        return true;
    }
    if (file->kind != HandleKind::Created || file->writeFailed) return false;
    if (!WriteAll(file->fd, bytes)) file->writeFailed = true;
    return !file->writeFailed;
}

bool Close(Handle handle) {
    NoteDeviceAccess();
    OpenFile* file = InUse(handle);
    if (file == nullptr) return false;
    bool done = true;
    if (file->kind == HandleKind::Created) {
        done = PutInPlace(*file);
    } else if (file->fd >= 0) {
        close(file->fd);
    }
    Release(*file);
    return done;
}

void Abandon(Handle handle) {
    NoteDeviceAccess();
    if (OpenFile* file = InUse(handle)) Drop(*file);
}

bool Delete(std::string_view name) {
    NoteDeviceAccess();
    std::string realName;
    if (!FindRealName(".", name, realName)) return true;
    if (unlink(realName.c_str()) != 0) return errno == ENOENT;
    return SyncDirectory(".");
}

void AddMemoryFile(std::string_view name, std::span<const uint8_t> contents) {
    auto copy = std::make_shared<const std::vector<uint8_t>>(contents.begin(), contents.end());
    for (MemoryFile& file : MemoryFiles) {
        if (EqualIgnoringCase(file.name, name)) {
            file.contents = std::move(copy);
            return;
        }
    }
    MemoryFiles.push_back({std::string(name), std::move(copy)});
}

void ClearMemoryFiles() {
    MemoryFiles.clear();
}

bool WriteStandardOutput(std::string_view text) {
    NoteDeviceAccess();
    return std::fwrite(text.data(), 1, text.size(), stdout) == text.size() &&
           std::fflush(stdout) == 0;
}

void WriteStandardError(std::string_view text) {
    NoteDeviceAccess();
    std::fwrite(text.data(), 1, text.size(), stderr);
}

// ---- Directory search -----------------------------------------------------

bool FindFirst(std::string_view mask, uint8_t attributes, SearchEntry& entry) {
    NoteDeviceAccess();
    ReadNameTable();
    TheSearch = {};
    // Plain files always take part; these only when the mask asks for them.
    constexpr uint8_t Special = AttrHidden | AttrSystem | AttrDirectory;
    for (const DirectoryEntry& candidate : NameTable) {
        if ((candidate.attributes & Special & ~attributes) != 0) continue;
        if (MatchesEntry(mask, candidate.realName, candidate.dosName)) {
            TheSearch.found.push_back(candidate);
            if (KnownName* link = FindLink(candidate.realName)) link->listed = true;
        }
    }
    return FindNext(entry);
}

bool MayFind(std::string_view mask) {
    NoteDeviceAccess();
    DIR* directory = opendir(".");
    if (directory == nullptr) return false;
    bool found = false;
    while (const dirent* entry = readdir(directory)) {
        if (MatchesExtension(mask, entry->d_name)) {
            found = true;
            break;
        }
    }
    closedir(directory);
    return found;
}

bool FindNext(SearchEntry& entry) {
    NoteDeviceAccess();
    if (TheSearch.next >= TheSearch.found.size()) return false;
    const DirectoryEntry& found = TheSearch.found[TheSearch.next++];
    entry = {};
    found.dosName.copy(entry.name, sizeof entry.name - 1);
    entry.attributes = found.attributes;
    return true;
}

// ---- Names kept beside the catalogue --------------------------------------

NameFileStatus NameFileState() {
    NoteDeviceAccess();
    return Names.status;
}

bool SaveNameFile() {
    NoteDeviceAccess();
    // Written over, a name file that could not be read would lose its links.
    if (Names.status != NameFileStatus::Read) return false;
    std::vector<NameLink> kept;
    std::vector<KnownName*> keptLinks;
    for (auto& [realName, link] : Names.links) {
        if ((link.listed || link.inFile) &&
            (Present(realName) || (NameCheck() != nullptr && NameCheck()(link.dosName)))) {
            kept.push_back({realName, link.dosName});
            keptLinks.push_back(&link);
        }
    }
    const std::string text = NameFileText(kept);
    if (Names.fileFound && text == Names.fileText) return true;

    const Handle handle = Create(NameFileName);
    if (handle == NoHandle) return false;
    if (!Write(handle, {reinterpret_cast<const uint8_t*>(text.data()), text.size()})) {
        Abandon(handle);
        return false;
    }
    if (!Close(handle)) return false;
    Names.fileFound = true;
    Names.fileText = text;
    for (auto& [realName, link] : Names.links) link.inFile = false;
    for (KnownName* link : keptLinks) link->inFile = true;
    for (auto& [realName, link] : Names.links) link.tentative = link.tentative && !link.inFile;
    return true;
}

bool NameFromNameFile(std::string_view dosName) {
    NoteDeviceAccess();
    const DirectoryEntry* entry = FindDosEntry(dosName);
    if (entry == nullptr || !Names.fileFound) return false;
    if (entry->realName == entry->dosName) return true;
    const KnownName* link = FindLink(entry->realName);
    return link != nullptr && link->inFile;
}

std::string_view RealFileName(std::string_view dosName) {
    NoteDeviceAccess();
    const DirectoryEntry* entry = FindDosEntry(dosName);
    return entry == nullptr ? std::string_view{} : std::string_view(entry->realName);
}

std::string_view RealNameOnScreen(std::string_view dosName) {
    NoteDeviceAccess();
    static std::string shown;
    const DirectoryEntry* entry = FindDosEntry(dosName);
    if (entry == nullptr || entry->realName == entry->dosName) return {};
    shown = CodePage437Form(entry->realName, false);
    return shown;
}

// ---- Saving beside the pictures -------------------------------------------

DirectoryAccess LockDirectory(std::string_view fileName) {
    NoteDeviceAccess();
    if (LockDescriptor >= 0) return DirectoryAccess::Locked;
    std::string realName(fileName);
    FindRealName(".", fileName, realName);
    mode_t mode = 0;
    if (CreateRefusal(".", realName, mode) == Refusal::ReadOnly) return DirectoryAccess::ReadOnly;
    const int fd = OpenLockFile();
    if (fd < 0) return ReadOnlyError(errno) ? DirectoryAccess::ReadOnly : DirectoryAccess::Unlocked;
    while (flock(fd, LOCK_EX) != 0) {
        if (errno != EINTR) {
            close(fd);
            return DirectoryAccess::Unlocked;
        }
    }
    LockDescriptor = fd;
    RemoveStaleTemporaryFiles();
    return DirectoryAccess::Locked;
}

void UnlockDirectory() {
    if (LockDescriptor < 0) return;
    close(LockDescriptor);  // closing the only descriptor releases the lock
    LockDescriptor = -1;
}

// ---- Directories and programs ---------------------------------------------

std::string CurrentDirectory() {
    NoteDeviceAccess();
    std::error_code error;
    return std::filesystem::current_path(error).string();
}

bool ChangeDirectory(std::string_view path) {
    NoteDeviceAccess();
    if (path.empty()) return true;
    std::string target(path);
    if (path == "~" || path.starts_with("~/")) {
        const char* home = std::getenv("HOME");
        if (home == nullptr || *home == '\0') return false;
        target = home + target.substr(1);
    }
    if (chdir(target.c_str()) != 0) return false;
    NameTable.clear();
    Names = {};
    return true;
}

std::string OwnProgramPath() {
    NoteDeviceAccess();
    std::error_code error;
    return std::filesystem::read_symlink("/proc/self/exe", error).string();
}

std::array<std::string, ConfigFolderCount> ConfigFolders() {
    NoteDeviceAccess();
    std::array<std::string, ConfigFolderCount> folders;
    const char* config = std::getenv("XDG_CONFIG_HOME");
    const char* home = std::getenv("HOME");
    // A relative XDG_CONFIG_HOME is to be ignored.
    if (config != nullptr && config[0] == '/') {
        folders[0] = std::string(config) + "/kavelo";
    } else if (home != nullptr && home[0] == '/') {
        folders[0] = std::string(home) + "/.config/kavelo";
    }
    folders[1] = "/etc/kavelo";
    const std::filesystem::path program = OwnProgramPath();
    if (!program.empty()) {
        folders[2] = (program.parent_path() / DataFolderFromProgram).lexically_normal().string();
    }
    if (folders[2] != InstallDataFolder) folders[3] = InstallDataFolder;
    return folders;
}

uint16_t GetDeviceInfo(Handle handle) {
    NoteDeviceAccess();
    const OpenFile* file = InUse(handle);
    // Bit 7: a character device.
    return file != nullptr && file->kind == HandleKind::Printer ? 0x80 : 0;
}

void SetDeviceInfo(Handle, uint16_t) {
    NoteDeviceAccess();
}

// ---- Time and the end -----------------------------------------------------

Time TimeOfDay() {
    NoteInputQuery();
    if (TheMachine.clock.isVirtual) {
        return TimeFromMicros(VirtualStartMicros + TheMachine.clock.virtualMicros);
    }
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tm local{};
    localtime_r(&now.tv_sec, &local);
    return {uint8_t(local.tm_hour), uint8_t(local.tm_min), uint8_t(std::min(local.tm_sec, 59)),
            uint8_t(now.tv_nsec / 10000000)};
}

namespace {

bool ErrorReported = false;
// A message for standard error while a frontend draws on that terminal.
std::string HeldErrorMessage;

void WriteErrorMessage(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

}  // namespace

void EndProgram(int exitCode) {
    NoteDeviceAccess();
    StopProgram();
    if (ActiveFrontend().shutdown != nullptr) ActiveFrontend().shutdown();
    printer::Close();
    WriteErrorMessage(HeldErrorMessage);
    std::exit(ErrorReported && exitCode == 0 ? 1 : exitCode);
}

void ReportFatalError(std::string_view message) {
    ErrorReported = true;
    const std::string text = "kavelo: " + std::string(message) + "\n";
    if (ActiveFrontend().drawsOnTheTerminal) {
        HeldErrorMessage += text;
    } else {
        WriteErrorMessage(text);
    }
}

void EndProgramOnError(std::string_view message) {
    ReportFatalError(message);
    if (ActiveFrontend().holdFinalScreen != nullptr) ActiveFrontend().holdFinalScreen();
    EndProgram(1);
}

}  // namespace platform::dos
