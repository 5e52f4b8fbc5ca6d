// The catalogue GIF.DTA: one 48-byte record per picture, aligned with the
// picture list. A scan reads every picture's header and merges the file's
// records with the list by name; a save merges the descriptions typed in this
// run into the file as it is on disk, under the directory's lock, so that two
// programs in one directory keep each other's descriptions.
#include <cstring>
#include <span>

#include "picture/picture.h"
#include "platform/dos.h"
#include "platform/text_screen.h"
#include "shell/shell.h"
#include "textui/textui.h"

namespace shell {

bool CataloguePending = false;
bool CatalogueReadOnly = false;

namespace {

namespace dos = platform::dos;

// The records as GIF.DTA held them, and which of them the merge has taken.
kavelo::CatalogueTable FileRecords;
std::array<bool, kavelo::CatalogueRecords + 1> Taken;
// Position i's description was typed in this run and is not in GIF.DTA yet.
std::array<bool, kavelo::CatalogueRecords + 1> Typed;

constexpr std::string_view MarkerName = "\xfe       ";
constexpr std::size_t RecordBytes = sizeof(kavelo::CatalogueEntry);

std::span<uint8_t> Bytes(kavelo::CatalogueTable& catalogue) {
    return {reinterpret_cast<uint8_t*>(&catalogue), kavelo::CatalogueFileBytes};
}

bool IsMarker(const kavelo::CatalogueEntry& record) {
    return record.name.Size() > 0 && record.name[0] == CatalogueMarkerByte;
}

bool IsRecord(const kavelo::CatalogueEntry& record) {
    return !record.name.Empty() && !IsMarker(record);
}

kavelo::CatalogueEntry MarkerRecord() {
    kavelo::CatalogueEntry record;
    record.name.Assign(MarkerName);
    return record;
}

// GIF.DTA held all 12240 bytes at the last read.
bool FileWhole = false;

// A file cut short keeps its whole records; a missing file has none. False
// when there is no file.
bool ReadCatalogueFile() {
    const auto file = dos::Open(CatalogueFileName);
    std::size_t wholeRecords = 0;
    FileWhole = false;
    if (file != dos::NoHandle) {
        const std::size_t read = dos::Read(file, Bytes(FileRecords));
        FileWhole = read == kavelo::CatalogueFileBytes;
        wholeRecords = read / RecordBytes;
        dos::Close(file);
    }
    for (int k = static_cast<int>(wholeRecords) + 1; k <= kavelo::CatalogueRecords; ++k)
        FileRecords[k].name.Assign(MarkerName);
    return file != dos::NoHandle;
}

// The name as the catalogue keeps it: exactly eight characters.
kavelo::ShortString<8> CatalogueName(const kavelo::ListEntry& listName) {
    kavelo::ShortString<12> padded = listName;
    padded.Append("      ");
    return kavelo::ShortString<8>(padded.View());
}

// The picture's DOS file name: the record name without its blanks, and ".GIF".
kavelo::ShortString<12> PictureFileName(std::string_view name) {
    while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
    kavelo::ShortString<12> file(name);
    file.Append(".GIF");
    return file;
}

// GIF.DTA still holds a record under this DOS name (of a picture that may come
// back): no new alias may take it.
bool RecordNamed(std::string_view dosName) {
    const std::size_t dot = dosName.find('.');
    if (dot == std::string_view::npos || dosName.substr(dot) != ".GIF") return false;
    const auto name = CatalogueName(kavelo::ListEntry(dosName.substr(0, dot)));
    for (int k = 1; k <= kavelo::CatalogueRecords; ++k) {
        if (IsRecord(FileRecords[k]) && FileRecords[k].name == name) return true;
    }
    return false;
}

// The file's record of a picture wherever it stands, so that no description
// is lost to a picture deleted or unreadable before it.
int FindFileRecord(const kavelo::ShortString<8>& name) {
    for (int k = 1; k <= kavelo::CatalogueRecords; ++k) {
        if (!Taken[k] && IsRecord(FileRecords[k]) && FileRecords[k].name == name) return k;
    }
    return 0;
}

// Width, height and colours always come from the picture's own header.
void HeaderRecord(kavelo::CatalogueEntry& record, const kavelo::ShortString<8>& name) {
    record = {};
    if (picture::ReadPictureHeader(name.View())) {
        record.name = name;
        record.width = picture::PictureInfo.Width;
        record.height = picture::PictureInfo.Height;
        record.colours = picture::PictureInfo.ColourCount;
        record.description.Assign(NoDescription);
    } else {
        record.name.Assign(MarkerName);
        record.description.Assign(UnreadableHeader);
    }
}

bool SameSize(const kavelo::CatalogueEntry& a, const kavelo::CatalogueEntry& b) {
    return a.width == b.width && a.height == b.height && a.colours == b.colours;
}

// A record belongs to the listed picture of its name, when the name is surely
// that file's (the name file says so) or, failing that, when its size and
// colours agree with the file's header: a catalogue copied without its name
// file must not put a description on another picture.
bool Belongs(const kavelo::CatalogueEntry& stored, const kavelo::CatalogueEntry& listed) {
    return dos::NameFromNameFile(PictureFileName(listed.name.View()).View()) ||
           SameSize(stored, listed);
}

// Records 1 to PictureCount hold the listed pictures; each takes the
// description of its file record unless this run typed one. After them: a
// marker, then the file's records of pictures no longer listed, kept in case
// they come back.
void MergeWithFile() {
    Taken.fill(false);
    for (int i = 1; i <= PictureCount; ++i) {
        auto& record = Catalogue[i];
        if (IsMarker(record)) continue;
        const int k = FindFileRecord(record.name);
        if (k == 0 || !Belongs(FileRecords[k], record)) continue;
        Taken[k] = true;
        if (!Typed[i]) record.description = FileRecords[k].description;
    }
    int next = PictureCount + 1;
    if (next <= kavelo::CatalogueRecords) Catalogue[next++] = MarkerRecord();
    for (int k = 1; k <= kavelo::CatalogueRecords && next <= kavelo::CatalogueRecords; ++k) {
        if (!Taken[k] && IsRecord(FileRecords[k])) Catalogue[next++] = FileRecords[k];
    }
    while (next <= kavelo::CatalogueRecords) Catalogue[next++] = MarkerRecord();
}

// The one way GIF.DTA is written: the names first, so that a crash between
// the two leaves at most an unused alias, then the whole catalogue, replacing
// the old file only once every byte is on the disk.
bool WriteCatalogueFile() {
    if (!dos::SaveNameFile()) return false;
    const auto file = dos::Create(CatalogueFileName);
    if (file == dos::NoHandle) return false;
    if (!dos::Write(file, Bytes(Catalogue))) {
        dos::Abandon(file);
        return false;
    }
    return dos::Close(file);
}

}  // namespace

void ReadCatalogue() {
    dos::SetNameInUse(RecordNamed);
    ReadCatalogueFile();
    ScanPictures();
    Typed.fill(false);
    CataloguePending = false;
    if (PictureCount == 0) return;
    SortPictureList(PictureList, 1, PictureCount);
    for (int i = 1; i <= PictureCount; ++i) {
        const auto name = CatalogueName(PictureList[i]);
        PictureList[i].Assign(name.View());
        HeaderRecord(Catalogue[i], name);
    }
    MergeWithFile();
}

void UpdateCatalogue() {
    const int x = platform::text::WhereX() + 2;
    const int y = platform::text::WhereY() + 2;
    textui::PushScreen();
    textui::SetColors(15, 4, 0);
    textui::MessageBox(x, y, "Updating GIF information", false);
    // The scan assigns names under the lock too, so that two programs never
    // give one alias to two files; a folder without pictures gets no lock file.
    const auto access = dos::MayFind(PictureMask) ? dos::LockDirectory(CatalogueFileName)
                                                  : dos::DirectoryAccess::Unlocked;
    ReadCatalogue();
    // Without the name file's links an alias given now may be another
    // picture's there: nothing is written while it cannot be read.
    const bool namesRead = dos::NameFileState() == dos::NameFileStatus::Read;
    CatalogueReadOnly = access == dos::DirectoryAccess::ReadOnly || !namesRead;
    // A failed write leaves the catalogue in memory; nothing typed is lost.
    // An unchanged file is not written again (no wait for the disk).
    const bool unchanged =
        FileWhole && std::memcmp(&Catalogue, &FileRecords, kavelo::CatalogueFileBytes) == 0;
    if (PictureCount > 0 && !CatalogueReadOnly && !unchanged) WriteCatalogueFile();
    dos::UnlockDirectory();
    textui::PopScreen();
    if (PictureCount > 0 && !namesRead) TellNotSaved(x, y);
}

std::string_view NotSavedReason() {
    switch (dos::NameFileState()) {
        case dos::NameFileStatus::TooLarge:
            return "GIF.NAM is too large to read";
        case dos::NameFileStatus::Unreadable:
            return "GIF.NAM cannot be read";
        case dos::NameFileStatus::Read:
            break;
    }
    return "GIF.DTA cannot be written here";
}

void DescriptionTyped(int position) {
    Typed[position] = true;
    CataloguePending = !CatalogueReadOnly;
}

bool SaveCatalogue() {
    if (!CataloguePending) return true;
    if (dos::LockDirectory(CatalogueFileName) == dos::DirectoryAccess::ReadOnly) return false;
    // A file deleted since the scan: this run's records stand for it.
    if (!ReadCatalogueFile()) FileRecords = Catalogue;
    MergeWithFile();
    const bool saved = WriteCatalogueFile();
    dos::UnlockDirectory();
    if (saved) {
        Typed.fill(false);
        CataloguePending = false;
    }
    return saved;
}

}  // namespace shell
