// Files by handle, created through temporary files; the directory's lock; the current directory.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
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
#include <memory>
#include <vector>

#include "machine/dos.h"
#include "machine/dos_internal.h"
#include "machine/dos_names.h"
#include "machine/frontend.h"
#include "machine/printer.h"

namespace platform::dos {

namespace {

// ---- Handles --------------------------------------------------------------

enum class HandleKind { Free, File, Memory, Created, Printer };

constexpr int HandleCount = 16;
constexpr std::string_view PrinterName = "LPT1";

using Contents = std::shared_ptr<const std::vector<uint8_t>>;

struct OpenFile {
    HandleKind kind = HandleKind::Free;
    int fd = -1;
    Contents memory;           // in-memory file
    std::size_t position = 0;  // read position in the in-memory file
    // Read-ahead of a file, so that text lines need not be read byte by byte.
    std::array<uint8_t, internal::ReadBufferBytes> buffer{};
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

constexpr std::string_view LockFileName = ".kavelo.lock";
// A created file NAME is written as ".NAME.kavelo-" and six random letters or
// digits first, a name no one else gives; one left by a killed writer is
// removed under the lock once it is a minute old.
constexpr std::string_view TemporaryMark = ".kavelo-";
constexpr std::string_view TemporaryPattern = "XXXXXX";
constexpr time_t StaleTemporarySeconds = 60;
int LockDescriptor = -1;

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

}  // namespace

// The real name in `directory` equal to `name` ignoring case: the name itself
// when it exists, else the first in byte order.
bool internal::FindRealName(const std::string& directory, std::string_view name,
                            std::string& realName) {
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

// ---- Opening --------------------------------------------------------------

// Only regular files: a directory listed as a picture fails to open, and a
// named pipe must not hang the program (hence the open without blocking,
// which a regular file's reads ignore).
int internal::OpenRegularFile(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return -1;
    struct stat status;
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        close(fd);
        return -1;
    }
    return fd;
}

namespace {

// A path as given, or with its last part in another case.
int OpenPath(std::string_view path) {
    const int fd = internal::OpenRegularFile(std::string(path));
    if (fd >= 0) return fd;
    SplitPath split = Split(path);
    std::string realName;
    if (split.name.empty() || !internal::FindRealName(split.directory, split.name, realName))
        return -1;
    split.name = realName;
    return internal::OpenRegularFile(Join(split));
}

// A name of the current directory: as the directory search gave it, or any
// case of a real name, or as given.
int OpenInCurrentDirectory(std::string_view name) {
    std::string realName;
    bool known = internal::FindDosName(name, realName);
    if (!known) {
        internal::ReadNameTable();
        known = internal::FindDosName(name, realName);
    }
    if (known) {
        const int fd = internal::OpenRegularFile(realName);
        if (fd >= 0) return fd;
    }
    if (internal::FindRealName(".", name, realName)) {
        const int fd = internal::OpenRegularFile(realName);
        if (fd >= 0) return fd;
    }
    return internal::OpenRegularFile(std::string(name));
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

}  // namespace

bool internal::DirectoryLocked() {
    return LockDescriptor >= 0;
}

void internal::ResetFiles() {
    for (OpenFile& file : OpenFiles) Drop(file);
    UnlockDirectory();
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
    if (internal::FindRealName(target.directory, target.name, realName)) target.name = realName;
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
    if (!internal::FindRealName(".", name, realName)) return true;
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

namespace {
// Descriptor 1 then holds /dev/null, so that no file takes its number; what
// is meant for standard output must still fail, not vanish.
bool StandardOutputClosed = false;
}  // namespace

void MarkStandardOutputClosed() {
    StandardOutputClosed = true;
}

bool WriteStandardOutput(std::string_view text) {
    NoteDeviceAccess();
    // Nothing to write fails nowhere, as on a full disk.
    if (StandardOutputClosed && !text.empty()) {
        errno = EBADF;
        return false;
    }
    const bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
    return std::fflush(stdout) == 0 && written && std::ferror(stdout) == 0;
}

void WriteStandardError(std::string_view text) {
    NoteDeviceAccess();
    std::fwrite(text.data(), 1, text.size(), stderr);
}

// ---- Saving beside the pictures -------------------------------------------

DirectoryAccess LockDirectory(std::string_view fileName) {
    NoteDeviceAccess();
    if (LockDescriptor >= 0) return DirectoryAccess::Locked;
    std::string realName(fileName);
    internal::FindRealName(".", fileName, realName);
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

// ---- Directories and devices ----------------------------------------------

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
    internal::ForgetDirectoryNames();
    return true;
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

}  // namespace platform::dos
