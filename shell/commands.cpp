// The Info, Directory, Options and Mode commands of the main menu.
#include "platform/dos.h"
#include "platform/text_screen.h"
#include "shell/shell.h"
#include "textui/textui.h"

namespace shell {
namespace {

namespace text = platform::text;

constexpr int DescriptionLength = 32;
constexpr int PathLength = 30;

// Each element keeps at most 12 characters, so the Options template is
// stored as twelve number signs.
void FillOptionsMenu(kavelo::ItemList& menu) {
    kavelo::SetItems(menu, {"##############", "Replace", "Zip Up", "Zip Down", "Fade In"});
}

void FillModeMenu(kavelo::ItemList& menu) {
    kavelo::SetItems(menu, {"#####", "Smart", "MCGA", "VGA"});
}

kavelo::ItemList Menu;

void TypeDescription(int position) {
    textui::SetColors(15, 2, 0);
    textui::PushScreen();
    kavelo::ShortString<255> prompt("\\Enter Description For ");
    prompt.Append(PictureList[position].View());
    prompt.Append("\\\\................................\\");
    textui::MessageBox(22, 8, prompt.View(), false);
    // The box leaves the cursor on its last line; the dots are the row above.
    text::GotoXY(24, text::WhereY() - 1);
    textui::SetCursor(true);
    auto& description = Catalogue[position].description;
    const auto typed = textui::LineEdit(DescriptionLength, false);
    if (!typed.Empty()) description.Assign(typed.View());
    while (description.Size() < DescriptionLength) description.Append(' ');
    textui::SetCursor(false);
    CataloguePending = true;
    textui::PopScreen();
}

// Descriptions stay in memory, and are tried again later, when GIF.DTA cannot
// be written; the user is told rather than losing them in silence.
void SaveDescriptions(int x, int y) {
    if (!CataloguePending) return;
    if (WriteCatalogue()) {
        CataloguePending = false;
        return;
    }
    textui::SetColors(15, 4, 0);
    textui::MessageBox(
        x, y, "\\Unable to write GIF.DTA.\\The descriptions are not saved.\\\\Press Esc\\", false);
    textui::WaitForEsc();
}

}  // namespace

void InfoCommand(PictureCursorValue& pictureCursor) {
    const int x = text::WhereX() - 6;
    const int y = text::WhereY() + 2;
    if (pictureCursor == 0 || pictureCursor == textui::Escaped) pictureCursor = 1;
    TagSet[0] = false;
    for (;;) {
        textui::SetColors(1, 15, 0);
        textui::SetHighlightColors(15, 5, 14);
        if (PictureCount == 0) {
            textui::ShowNoPicturesBox(x, y);
            return;
        }
        pictureCursor =
            textui::PickList(x, y, pictureCursor, " info ", PictureList, TagSet, Catalogue);
        if (pictureCursor >= textui::Escaped) {
            SaveDescriptions(x, y);
            return;
        }
        TypeDescription(pictureCursor);
    }
}

void DirectoryCommand() {
    const int x = text::WhereX();
    const int y = text::WhereY();
    textui::SetColors(15, 1, 0);
    textui::MessageBox(x - 12, y + 2, "New path:                               ", false);
    text::GotoXY(x, y + 3);
    textui::SetCursor(true);
    const auto path = textui::LineEdit(PathLength, false);
    textui::SetCursor(false);
    // Descriptions not yet saved belong to this directory: a last try before
    // the catalogue in memory becomes another directory's.
    if (CataloguePending && WriteCatalogue()) CataloguePending = false;
    if (!platform::dos::ChangeDirectory(path.View())) {
        textui::PopScreen();
        textui::PushScreen();
        textui::SetColors(15, 4, 0);
        textui::MessageBox(x, y + 2, "Invalid Path. Press Esc.", false);
        textui::WaitForEsc();
        return;
    }
    CataloguePending = false;
    ScanPictures();
    if (PictureCount > 0) {
        SortPictureList(PictureList, 1, PictureCount);
        UpdateCatalogue();
    }
    ResetTags();
}

void OptionsCommand() {
    FillOptionsMenu(Menu);
    textui::SetColors(15, 1, 0);
    textui::SetHighlightColors(14, 5, 255);
    const uint8_t choice =
        textui::PickMenu(text::WhereX() + 2, text::WhereY() + 2, TransitionEffect + 1, "", Menu);
    if (choice < textui::Escaped) TransitionEffect = choice - 1;
}

void ModeCommand() {
    FillModeMenu(Menu);
    textui::SetColors(15, 1, 0);
    textui::SetHighlightColors(14, 5, 255);
    const uint8_t choice =
        textui::PickMenu(text::WhereX(), text::WhereY() + 2, DisplayMode, "", Menu);
    if (choice != textui::Escaped) DisplayMode = choice;
}

}  // namespace shell
