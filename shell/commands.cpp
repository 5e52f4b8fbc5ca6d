// The Info, Directory, Options and Mode commands of the main menu.
#include "machine/dos.h"
#include "machine/text_screen.h"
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

// The picture whose description is being typed; 0 when none is.
int TypingPosition = 0;
// This directory's read-only box has been shown since its scan.
bool ReadOnlyTold = false;

// Enter with nothing typed keeps the old description.
void StoreDescription(int position, std::string_view typed) {
    auto& description = Catalogue[position].description;
    if (!typed.empty()) description.Assign(typed);
    while (description.Size() < DescriptionLength) description.Append(' ');
    DescriptionTyped(position);
    if (CatalogueReadOnly) UnsavedDescriptionsTyped = true;
}

void RedBox(int x, int y, std::string_view text) {
    textui::PushScreen();
    textui::SetColors(15, 4, 0);
    textui::MessageBox(x, y, text, false);
    textui::WaitForEsc();
    textui::PopScreen();
}

// Descriptions stay in memory, pending, when GIF.DTA cannot be written, and
// are tried again at the next save; the user is told rather than losing them
// in silence. A read-only directory is said once.
void SaveDescriptions(int x, int y) {
    if (CatalogueReadOnly && UnsavedDescriptionsTyped && !ReadOnlyTold) {
        ReadOnlyTold = true;
        TellNotSaved(x, y);
    }
    if (SaveCatalogue()) return;
    RedBox(x, y, "\\Unable to write GIF.DTA.\\The descriptions are not saved.\\\\Press Esc\\");
}

void TypeDescription(int position, int x, int y) {
    textui::SetColors(15, 2, 0);
    textui::PushScreen();
    kavelo::ShortString<255> prompt("\\Enter Description For ");
    prompt.Append(PictureList[position].View());
    prompt.Append("\\\\................................\\");
    textui::MessageBox(22, 8, prompt.View(), false);
    // The box leaves the cursor on its last line; the dots are the row above.
    text::GotoXY(24, text::WhereY() - 1);
    textui::SetCursor(true);
    TypingPosition = position;
    const auto typed = textui::LineEdit(DescriptionLength, false);
    TypingPosition = 0;
    StoreDescription(position, typed.View());
    textui::SetCursor(false);
    textui::PopScreen();
    // Saved as soon as it is entered: a crash or a killed window costs nothing.
    SaveDescriptions(x, y);
}

}  // namespace

bool UnsavedDescriptionsTyped = false;

void TellNotSaved(int x, int y) {
    kavelo::ShortString<255> text("\\");
    text.Append(NotSavedReason());
    text.Append(":\\descriptions typed in this\\directory are not saved.\\\\Press Esc\\");
    RedBox(x, y, text.View());
}

void KeepDescriptionBeingTyped() {
    const auto* typed = textui::LineInProgress();
    if (TypingPosition == 0 || typed == nullptr) return;
    StoreDescription(TypingPosition, typed->View());
    TypingPosition = 0;
}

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
            if (CataloguePending) SaveDescriptions(x, y);
            return;
        }
        TypeDescription(pictureCursor, x, y);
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
    // Descriptions not yet saved belong to this directory: the directory is
    // not left while they cannot be written.
    if (!SaveCatalogue()) {
        RedBox(x, y + 2,
               "\\Unable to write GIF.DTA.\\The descriptions are not saved,\\so the directory "
               "stays.\\\\Press Esc\\");
        return;
    }
    if (!platform::dos::ChangeDirectory(path.View())) {
        textui::PopScreen();
        textui::PushScreen();
        textui::SetColors(15, 4, 0);
        textui::MessageBox(x, y + 2, "Invalid Path. Press Esc.", false);
        textui::WaitForEsc();
        return;
    }
    ReadOnlyTold = false;
    UpdateCatalogue();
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
