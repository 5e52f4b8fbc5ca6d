// The GIF pictures of the current directory: their names, sorted, the tags of
// the slide show, and the count line at the bottom of the base screen.
#include <charconv>

#include "machine/dos.h"
#include "machine/text_screen.h"
#include "shell/shell.h"

namespace shell {

kavelo::PictureNames PictureList;
int16_t PictureCount = 0;
kavelo::TagFlags TagSet;

std::span<const kavelo::ListEntry> ListedPictures() {
    return std::span<const kavelo::ListEntry>(PictureList).first(std::size_t(PictureCount) + 1);
}

namespace {

// Every file takes part, read-only, hidden and system ones too, but no
// directory: a folder called PICS.GIF is no picture. The search follows
// symbolic links, so a link to a picture is listed and a link to a folder is
// not.
constexpr uint8_t AllFiles = platform::dos::AttrReadOnly | platform::dos::AttrHidden |
                             platform::dos::AttrSystem | platform::dos::AttrVolume |
                             platform::dos::AttrArchive;

}  // namespace

void ResetTags() {
    TagSet[0] = true;
    for (int i = 1; i <= PictureCount; ++i) TagSet[i] = false;
}

int16_t ScanDirectory(std::string_view mask, kavelo::ItemList& list) {
    int16_t n = 0;
    platform::dos::SearchEntry entry;
    bool found = platform::dos::FindFirst(mask, AllFiles, entry);
    while (found && n < MaxPictures) {
        ++n;
        list[n].Assign(entry.name);
        found = platform::dos::FindNext(entry);
    }
    list[n + 1].Assign("");
    return n;
}

void ScanPictures() {
    PictureCount = ScanDirectory(PictureMask, PictureList);
    for (int i = 1; i <= PictureCount; ++i) {
        auto& name = PictureList[i];
        const auto dot = name.View().find('.');
        if (dot != std::string_view::npos) name.Truncate(dot);
        name.Append("        ");  // cut at twelve characters
    }
    PictureList[0].Assign(PictureTemplate);
}

std::string RealPictureName(int position) {
    std::string_view name = PictureList[position].View();
    while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
    std::string dosName(name);
    dosName += ".GIF";
    return std::string(platform::dos::RealFileName(dosName));
}

int16_t FindPicture(std::string_view realName) {
    for (int16_t i = 1; i <= PictureCount; ++i) {
        if (RealPictureName(i) == realName) return i;
    }
    return 0;
}

void SortPictureList(kavelo::ItemList& list, int16_t lo, int16_t hi) {
    const kavelo::ListEntry pivot = list[(lo + hi) / 2];
    int16_t i = lo, j = hi;
    do {
        while (list[i] < pivot) ++i;
        while (pivot < list[j]) --j;
        if (i <= j) {
            std::swap(list[i], list[j]);
            ++i;
            --j;
        }
    } while (i <= j);
    if (lo < j) SortPictureList(list, lo, j);
    if (i < hi) SortPictureList(list, i, hi);
}

void ShowPictureCount() {
    namespace text = platform::text;
    text::SetTextColor(15);
    text::SetTextBackground(0);
    text::GotoXY(34, 24);
    char digits[8];
    const auto end = std::to_chars(digits, digits + sizeof digits, PictureCount).ptr;
    const int width = static_cast<int>(end - digits);
    text::WriteRepeated(' ', 4 - width);
    text::WriteText({digits, static_cast<size_t>(width)});
    text::WriteText(" GIF's ");
    if (PictureCount >= MaxPictures) {
        text::GotoXY(22, 24);
        text::WriteText(" Warning! - 254 Gif Limit ");
    }
}

}  // namespace shell
