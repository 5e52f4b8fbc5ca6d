// The current directory's entries by DOS name, the links of the name file, the directory search.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <ctime>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "machine/dos.h"
#include "machine/dos_internal.h"
#include "machine/dos_names.h"
#include "machine/frontend.h"
#include "machine/program_hooks.h"

namespace platform::dos {

namespace {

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

// Appends what is left of the file; false on a read error or once the text
// is over `limit` bytes (a file that grew while it was read).
bool ReadUpTo(int fd, std::string& text, std::size_t limit) {
    std::array<char, internal::ReadBufferBytes> chunk;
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
    const int fd = internal::OpenRegularFile(path);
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

// The name file's links join those known; a link of this run wins, unless
// it was given without the lock.
void LoadNameFile() {
    std::string realName;
    const bool found = internal::FindRealName(".", NameFileName, realName);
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

const DirectoryEntry* FindDosEntry(std::string_view name) {
    const std::string upper = UpperCased(name);
    for (const DirectoryEntry& entry : NameTable) {
        if (entry.dosName == upper) return &entry;
    }
    return nullptr;
}

}  // namespace

namespace internal {

// The entries of the current directory, with the name file's links and the
// names given in this run.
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
            AddLink(entry.realName, {entry.dosName, false, false, !DirectoryLocked()});
    }
}

bool FindDosName(std::string_view name, std::string& realName) {
    const DirectoryEntry* entry = FindDosEntry(name);
    if (entry != nullptr) realName = entry->realName;
    return entry != nullptr;
}

void ForgetDirectoryNames() {
    NameTable.clear();
    Names = {};
}

void ResetNameTable() {
    ForgetDirectoryNames();
    TheSearch = {};
}

}  // namespace internal

// ---- Directory search -----------------------------------------------------

bool FindFirst(std::string_view mask, uint8_t attributes, SearchEntry& entry) {
    NoteDeviceAccess();
    internal::ReadNameTable();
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

}  // namespace platform::dos
