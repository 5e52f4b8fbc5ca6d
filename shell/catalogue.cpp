// The catalogue GIF.DTA: one 48-byte record per picture, aligned with the
// picture list. A scan reads every picture's header and merges the file's
// records with the list by name; a save merges the descriptions typed in this
// run into the file as it is on disk, under the directory's lock, so that two
// programs in one directory keep each other's descriptions. The records
// GIF.DTA has no room for are kept in GIF.DTX beside it, any number of them,
// and merged back at each scan, so that a description comes back with its
// picture.
#include <algorithm>
#include <cstring>
#include <span>
#include <vector>

#include "machine/dos.h"
#include "machine/text_screen.h"
#include "picture/picture.h"
#include "shell/shell.h"
#include "textui/textui.h"

namespace shell {

kavelo::CatalogueTable Catalogue;
bool CataloguePending = false;
bool CatalogueReadOnly = false;

namespace {

namespace dos = platform::dos;
using kavelo::CatalogueEntry;
using Records = std::span<const CatalogueEntry>;

// The records as GIF.DTA held them, and which of them the merge has taken.
kavelo::CatalogueTable FileRecords;
std::array<bool, kavelo::CatalogueRecords + 1> Taken;
// Position i's description was typed in this run and is not in GIF.DTA yet.
std::array<bool, kavelo::CatalogueRecords + 1> Typed;

// GIF.DTX as the last read found it. It is the one part of the catalogue
// without a bound, so the one that grows; its vectors keep their room from
// scan to scan.
struct OverflowFile {
    std::vector<CatalogueEntry> records;
    std::vector<bool> taken;                    // by a listed picture in this merge
    std::vector<kavelo::ShortString<8>> names;  // of its records, sorted
    bool exact = false;                         // the file is `records` (or absent and empty)
};
OverflowFile Overflow;
// What GIF.DTX is to hold after the merge: first the records leaving GIF.DTA
// (PushedOut of them), then those it held that stay there.
std::vector<CatalogueEntry> OverflowKept;
std::size_t PushedOut = 0;

constexpr std::string_view MarkerName = "\xfe       ";
constexpr std::string_view OverflowFilePath = "./GIF.DTX";
static_assert(OverflowFilePath.substr(2) == OverflowFileName);
constexpr std::size_t RecordBytes = sizeof(CatalogueEntry);

std::span<uint8_t> Bytes(kavelo::CatalogueTable& catalogue) {
    return {reinterpret_cast<uint8_t*>(&catalogue), kavelo::CatalogueFileBytes};
}

std::span<const uint8_t> Bytes(Records records) {
    return {reinterpret_cast<const uint8_t*>(records.data()), records.size_bytes()};
}

bool SameRecords(Records a, Records b) {
    return std::ranges::equal(Bytes(a), Bytes(b));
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

// Whole records only: one cut short at the end goes with the next write.
// Opened by its path, found whatever its case: it is no picture, so looking
// for it (mostly in vain) need not list the directory again, as looking for a
// DOS name does.
void ReadOverflowFile() {
    Overflow.records.clear();
    Overflow.names.clear();
    const auto file = dos::Open(OverflowFilePath);
    Overflow.exact = file == dos::NoHandle;
    if (file == dos::NoHandle) return;
    std::array<CatalogueEntry, 64> block;
    const std::span<uint8_t> blockBytes(reinterpret_cast<uint8_t*>(block.data()), sizeof block);
    std::size_t read = 0;
    do {
        read = dos::Read(file, blockBytes);
        Overflow.records.insert(Overflow.records.end(), block.begin(),
                                block.begin() + static_cast<std::ptrdiff_t>(read / RecordBytes));
    } while (read == sizeof block);
    dos::Close(file);
    Overflow.exact = read % RecordBytes == 0 && !Overflow.records.empty();
    for (const CatalogueEntry& record : Overflow.records) {
        if (IsRecord(record)) Overflow.names.push_back(record.name);
    }
    std::sort(Overflow.names.begin(), Overflow.names.end());
}

// GIF.DTA held all 12240 bytes at the last read.
bool FileWhole = false;

// GIF.DTA and GIF.DTX as they are on disk. A file cut short keeps its whole
// records; a missing file has none. False when there is no GIF.DTA.
bool ReadCatalogueFile() {
    ReadOverflowFile();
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

// GIF.DTX written whole, `first` and then `then`; removed when both are empty.
bool WriteOverflowFile(Records first, Records then) {
    if (first.empty() && then.empty()) return dos::Delete(OverflowFileName);
    const auto file = dos::Create(OverflowFileName);
    if (file == dos::NoHandle) return false;
    if (!dos::Write(file, Bytes(first)) || !dos::Write(file, Bytes(then))) {
        dos::Abandon(file);
        return false;
    }
    return dos::Close(file);
}

// GIF.DTX holds what the merge keeps there, once the records leaving GIF.DTA
// have been written to it.
bool OverflowFileHeld() {
    return (PushedOut > 0 || Overflow.exact) &&
           SameRecords(Records(OverflowKept).subspan(PushedOut), Overflow.records);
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

// The file's record of a picture wherever it stands, so that no description
// is lost to a picture deleted or unreadable before it.
int FindFileRecord(const kavelo::ShortString<8>& name) {
    for (int k = 1; k <= kavelo::CatalogueRecords; ++k) {
        if (!Taken[k] && IsRecord(FileRecords[k]) && FileRecords[k].name == name) return k;
    }
    return 0;
}

// The first of GIF.DTX's records of this name not taken yet; past the end
// when there is none.
std::size_t FindOverflowRecord(const kavelo::ShortString<8>& name) {
    const std::size_t none = Overflow.records.size();
    if (!std::binary_search(Overflow.names.begin(), Overflow.names.end(), name)) return none;
    for (std::size_t j = 0; j < none; ++j) {
        const CatalogueEntry& record = Overflow.records[j];
        if (!Overflow.taken[j] && IsRecord(record) && record.name == name) return j;
    }
    return none;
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

// Each listed picture takes the description of its file record, the first
// of its name in GIF.DTA or, where GIF.DTA has none, in GIF.DTX, when that
// record belongs to it; a description typed in this run stays.
void TakeFileRecords() {
    Taken.fill(false);
    Overflow.taken.assign(Overflow.records.size(), false);
    for (int i = 1; i <= PictureCount; ++i) {
        auto& record = Catalogue[i];
        if (IsMarker(record)) continue;
        const CatalogueEntry* stored = nullptr;
        if (const int k = FindFileRecord(record.name); k != 0) {
            if (!Belongs(FileRecords[k], record)) continue;
            Taken[k] = true;
            stored = &FileRecords[k];
        } else if (const std::size_t j = FindOverflowRecord(record.name);
                   j < Overflow.records.size()) {
            if (!Belongs(Overflow.records[j], record)) continue;
            Overflow.taken[j] = true;
            stored = &Overflow.records[j];
        }
        if (stored != nullptr && !Typed[i]) record.description = stored->description;
    }
}

std::string_view WithoutTrailingBlanks(std::string_view text) {
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    return text;
}

// Worth keeping beyond GIF.DTA's room: a description the picture's header
// cannot give back.
bool Described(const CatalogueEntry& record) {
    const std::string_view text = WithoutTrailingBlanks(record.description.View());
    return !text.empty() && text != WithoutTrailingBlanks(NoDescription);
}

// A GIF.DTA record byte for byte: the copy a save cut short between the two
// files leaves in GIF.DTX.
bool InCatalogueFile(const CatalogueEntry& record) {
    for (int k = 1; k <= kavelo::CatalogueRecords; ++k) {
        if (IsRecord(FileRecords[k]) && std::memcmp(&FileRecords[k], &record, RecordBytes) == 0)
            return true;
    }
    return false;
}

// After the listed pictures, a marker, then the records of pictures no longer
// listed, kept in case they come back: GIF.DTA's first, then GIF.DTX's, as far
// as the table has room; those left over that hold a description go to
// GIF.DTX.
void PlaceLeftOvers() {
    int next = PictureCount + 1;
    if (next <= kavelo::CatalogueRecords) Catalogue[next++] = MarkerRecord();
    OverflowKept.clear();
    const auto place = [&next](const CatalogueEntry& record) {
        if (next <= kavelo::CatalogueRecords) {
            Catalogue[next++] = record;
        } else if (Described(record)) {
            OverflowKept.push_back(record);
        }
    };
    for (int k = 1; k <= kavelo::CatalogueRecords; ++k) {
        if (!Taken[k] && IsRecord(FileRecords[k])) place(FileRecords[k]);
    }
    PushedOut = OverflowKept.size();
    for (std::size_t j = 0; j < Overflow.records.size(); ++j) {
        const CatalogueEntry& record = Overflow.records[j];
        if (!Overflow.taken[j] && IsRecord(record) && !InCatalogueFile(record)) place(record);
    }
    while (next <= kavelo::CatalogueRecords) Catalogue[next++] = MarkerRecord();
}

// Records 1 to PictureCount hold the listed pictures, the rest the left-overs.
void MergeWithFile() {
    TakeFileRecords();
    PlaceLeftOvers();
}

// The one way GIF.DTA is written: the names first, so that a crash between
// the two leaves at most an unused alias, then the whole catalogue, replacing
// the old file only once every byte is on the disk. Records leaving GIF.DTA
// are in GIF.DTX before it is replaced, and records coming back leave GIF.DTX
// only after: a crash in between leaves a record in both files, never in
// neither, and the next merge drops the copy.
bool WriteCatalogueFile() {
    if (!dos::SaveNameFile()) return false;
    const Records kept(OverflowKept);
    if (PushedOut > 0 && !WriteOverflowFile(kept.first(PushedOut), Overflow.records)) return false;
    const auto file = dos::Create(CatalogueFileName);
    if (file == dos::NoHandle) return false;
    if (!dos::Write(file, Bytes(Catalogue))) {
        dos::Abandon(file);
        return false;
    }
    if (!dos::Close(file)) return false;
    return OverflowFileHeld() || WriteOverflowFile(kept, {});
}

}  // namespace

bool NameInCatalogue(std::string_view dosName) {
    const std::size_t dot = dosName.find('.');
    if (dot == std::string_view::npos || dosName.substr(dot) != ".GIF") return false;
    const auto name = CatalogueName(kavelo::ListEntry(dosName.substr(0, dot)));
    for (int k = 1; k <= kavelo::CatalogueRecords; ++k) {
        if (IsRecord(FileRecords[k]) && FileRecords[k].name == name) return true;
    }
    // A record kept in GIF.DTX is of a picture that may come back.
    return std::binary_search(Overflow.names.begin(), Overflow.names.end(), name);
}

void ReadCatalogue() {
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
    // Unchanged files are not written again (no wait for the disk).
    const bool unchanged = FileWhole &&
                           std::memcmp(&Catalogue, &FileRecords, kavelo::CatalogueFileBytes) == 0 &&
                           PushedOut == 0 && OverflowFileHeld();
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
