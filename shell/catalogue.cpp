// The catalogue GIF.DTA: one 48-byte record per picture, aligned with the
// picture list, read and merged after every scan and written back whole.
#include <cstring>
#include <span>

#include "picture/picture.h"
#include "platform/dos.h"
#include "platform/text_screen.h"
#include "shell/shell.h"
#include "textui/textui.h"

namespace shell {

bool CataloguePending = false;

namespace {

// The records as GIF.DTA held them, and which of them the merge has taken.
kavelo::CatalogueTable FileRecords;
std::array<bool, kavelo::CatalogueRecords + 1> Taken;

constexpr std::string_view MarkerName = "\xfe       ";

std::span<uint8_t> Bytes(kavelo::CatalogueTable& catalogue) {
    return {reinterpret_cast<uint8_t*>(&catalogue), kavelo::CatalogueFileBytes};
}

bool IsMarker(const kavelo::CatalogueEntry& record) {
    return record.name.Size() > 0 && record.name[0] == CatalogueMarkerByte;
}

kavelo::CatalogueEntry MarkerRecord() {
    kavelo::CatalogueEntry record;
    record.name.Assign(MarkerName);
    return record;
}

void MarkAll(kavelo::CatalogueTable& catalogue) {
    for (auto& record : catalogue.records) record.name.Assign(MarkerName);
}

// A missing or short file gives no usable record: every name a marker.
void ReadCatalogueFile() {
    const auto file = platform::dos::Open(CatalogueFileName);
    if (file == platform::dos::NoHandle) {
        MarkAll(FileRecords);
        return;
    }
    if (platform::dos::Read(file, Bytes(FileRecords)) < kavelo::CatalogueFileBytes)
        MarkAll(FileRecords);
    platform::dos::Close(file);
}

// The name as the catalogue keeps it: exactly eight characters.
kavelo::ShortString<8> CatalogueName(const kavelo::ListEntry& listName) {
    kavelo::ShortString<12> padded = listName;
    padded.Append("      ");
    return kavelo::ShortString<8>(padded.View());
}

// The file's record of a picture wherever it stands, so that no description
// is lost to a picture deleted or unreadable before it.
int FindFileRecord(const kavelo::ShortString<8>& name) {
    for (int k = 1; k <= kavelo::CatalogueRecords; ++k) {
        if (!Taken[k] && !IsMarker(FileRecords[k]) && FileRecords[k].name == name) return k;
    }
    return 0;
}

void FreshRecord(kavelo::CatalogueEntry& record, const kavelo::ShortString<8>& name) {
    record = {};
    if (picture::ReadPictureHeader(name.View())) {
        record.name = name;
        record.width = static_cast<int16_t>(picture::PictureInfo.Width);
        record.height = static_cast<int16_t>(picture::PictureInfo.Height);
        record.colours = static_cast<int16_t>(picture::PictureInfo.ColourCount);
        record.description.Assign(NoDescription);
    } else {
        record.name.Assign(MarkerName);
        record.description.Assign(UnreadableHeader);
    }
}

void Merge() {
    Taken.fill(false);
    for (int i = 1; i <= PictureCount; ++i) {
        const auto name = CatalogueName(PictureList[i]);
        PictureList[i].Assign(name.View());
        if (const int k = FindFileRecord(name)) {
            Catalogue[i] = FileRecords[k];
            Taken[k] = true;
        } else {
            FreshRecord(Catalogue[i], name);
        }
    }
    // After the listed pictures: a marker, then the records of pictures no
    // longer listed, kept in case they come back.
    int next = PictureCount + 1;
    if (next <= kavelo::CatalogueRecords) Catalogue[next++] = MarkerRecord();
    for (int k = 1; k <= kavelo::CatalogueRecords && next <= kavelo::CatalogueRecords; ++k) {
        if (!Taken[k] && !IsMarker(FileRecords[k])) Catalogue[next++] = FileRecords[k];
    }
    while (next <= kavelo::CatalogueRecords) Catalogue[next++] = MarkerRecord();
}

[[noreturn]] void FatalFileError(std::string_view message) {
    namespace text = platform::text;
    text::SetTextColor(15);
    text::SetTextBackground(0);
    text::ClearScreen();
    text::WriteText(message);
    platform::dos::EndProgramOnError(message);
}

}  // namespace

bool WriteCatalogue() {
    const auto file = platform::dos::Create(CatalogueFileName);
    if (file == platform::dos::NoHandle) return false;
    if (!platform::dos::Write(file, Bytes(Catalogue))) {
        platform::dos::Abandon(file);
        return false;
    }
    return platform::dos::Close(file);
}

void UpdateCatalogue() {
    textui::PushScreen();
    textui::SetColors(15, 4, 0);
    textui::MessageBox(platform::text::WhereX() + 2, platform::text::WhereY() + 2,
                       "Updating GIF information", false);
    ReadCatalogueFile();
    Merge();
    const auto file = platform::dos::Create(CatalogueFileName);
    if (file == platform::dos::NoHandle) FatalFileError("Error - trying to create file GIF.DTA");
    if (!platform::dos::Write(file, Bytes(Catalogue))) {
        platform::dos::Abandon(file);
        FatalFileError("Error - trying to write file GIF.DTA");
    }
    if (!platform::dos::Close(file)) FatalFileError("Error - trying to write file GIF.DTA");
    textui::PopScreen();
}

}  // namespace shell
