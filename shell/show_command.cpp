// The Show command: one picture with the chosen transition and the viewer, or
// a slide show of the tagged pictures, timed by the time of day; or, with the
// full view chosen (KAVELO_VIEW=full), both in the full view.
#include "machine/dos.h"
#include "machine/keyboard.h"
#include "machine/machine.h"
#include "machine/settings.h"
#include "machine/text_screen.h"
#include "machine/video.h"
#include "picture/display_effects.h"
#include "picture/full_view.h"
#include "picture/picture.h"
#include "shell/shell.h"
#include "textui/textui.h"

namespace shell {
namespace {

namespace text = platform::text;

constexpr uint8_t SpaceBarChoice = 6;
constexpr uint16_t SpaceBarDelay = 3600;

kavelo::ItemList DelayMenu;

// Each element keeps at most 12 characters: the template is stored as twelve
// number signs and "2. 10 Seconds" as "2. 10 Second".
void FillDelayMenu() {
    kavelo::SetItems(DelayMenu, {"#############", "0. NONE", "1. 5 Seconds", "2. 10 Seconds",
                                 "3. 15 Seconds", "4. 20 Seconds", "5. Space Bar"});
}

// Seconds since midnight in 16-bit arithmetic, as the wait measures them.
uint16_t Seconds(const platform::dos::Time& t) {
    return static_cast<uint16_t>(t.hours * 3600u + t.minutes * 60u + t.seconds);
}

// Waits until more than `delay` seconds have passed since `timer`, or a key is
// waiting (it is left for the caller). Midnight makes the difference large and
// ends the wait at once.
void WaitForDelay(uint16_t delay, const platform::dos::Time& timer) {
    const uint16_t start = Seconds(timer);
    for (;;) {
        const uint16_t elapsed = static_cast<uint16_t>(Seconds(platform::dos::TimeOfDay()) - start);
        if (elapsed > delay || platform::keyboard::KeyWaiting()) return;
    }
}

void ThrowAwayKeys() {
    while (platform::keyboard::KeyWaiting()) platform::keyboard::ReadKey();
}

void LeaveGraphics() {
    picture::SetVideoMode(platform::video::ModeText);
    textui::SetCursor(false);
}

bool AnyTagged() {
    for (int i = 1; i <= PictureCount; ++i) {
        if (TagSet[i]) return true;
    }
    return false;
}

bool FullViewChosen() {
    return platform::TheSettings.view == platform::ViewKind::Full;
}

// Returns the position the list comes back on: the picture's own, or the one
// the full view was left on.
int ShowOnePicture(int position) {
    textui::PushScreen();
    textui::SetColors(15, 1, 0);
    kavelo::ShortString<255> loading("Loading ");
    loading.Append(PictureList[position].View());
    textui::MessageBox(text::WhereX() - 1, text::WhereY() - 1, loading.View(), false);
    textui::SetColors(1, 15, 0);
    if (FullViewChosen()) {
        position = picture::RunFullView(ListedPictures(), position).position;
    } else if (picture::LoadPicture(PictureList[position].View(), DisplayMode)) {
        if (picture::Uses256Colours) picture::ShowPicture(TransitionEffect);
        position = picture::ViewPicture(position, ListedPictures());
        LeaveGraphics();
    }
    textui::PopScreen();
    return position;
}

// The slide show in the full view: each picture is loaded while the one
// before plays, and shown once it has played for the delay (or a key came);
// the delay menu, the order, the keys and the end are the VGA slide show's.
void FullSlideShow(int first, uint16_t delay) {
    const uint64_t hold = uint64_t{delay} * 1'000'000;
    picture::FullView view;
    view.list = ListedPictures();
    TagSet[first] = false;
    uint64_t shownAt = platform::ClockMicros();
    if (picture::LoadFullView(view, first) != picture::FullViewLoad::Failed) {
        picture::ShowLoadedFullView(view);
        shownAt = platform::ClockMicros();
    }
    const int n = PictureCount;
    for (int i = first + 1; i <= n; ++i) {
        if (!TagSet[i]) continue;
        if (textui::WaitKeyOrMouse(false, textui::KeySpace, textui::KeyEsc) == textui::KeyEsc) {
            picture::CloseFullView(view);
            return;
        }
        ThrowAwayKeys();
        TagSet[i] = false;
        if (picture::LoadFullView(view, i) == picture::FullViewLoad::Failed) continue;
        picture::PlayFullView(view, shownAt + hold);
        picture::ShowLoadedFullView(view);
        shownAt = platform::ClockMicros();
    }
    textui::Beep(440);
    ThrowAwayKeys();
    for (;;) {
        const uint8_t key = picture::PlayUntilKeyOrClick(view, textui::KeySpace, textui::KeyEsc);
        if (key == textui::KeySpace || key == textui::KeyEsc) break;
    }
    picture::CloseFullView(view);
}

}  // namespace

void ShowCommand(PictureCursorValue& pictureCursor) {
    TagSet[0] = true;
    const int x = text::WhereX();
    const int y = text::WhereY() + 2;
    if (pictureCursor == 0 || pictureCursor == textui::Escaped) pictureCursor = 1;
    for (;;) {
        if (PictureCount == 0) {
            textui::ShowNoPicturesBox(x, y);
            return;
        }
        textui::SetColors(1, 15, 0);
        textui::SetHighlightColors(15, 5, 14);
        pictureCursor =
            textui::PickList(x, y, pictureCursor, " show ", PictureList, TagSet, Catalogue);
        if (pictureCursor >= textui::Escaped) return;
        if (AnyTagged()) {
            SlideShow();
            pictureCursor = 1;
            return;
        }
        pictureCursor = ShowOnePicture(pictureCursor);
    }
}

void SlideShow() {
    int first = 1;
    while (!TagSet[first]) ++first;
    FillDelayMenu();
    textui::SetColors(15, 1, 0);
    const uint8_t choice = textui::PickMenu(text::WhereX(), 3, SlideDelayChoice, "", DelayMenu);
    if (choice == textui::Escaped) return;
    SlideDelayChoice = choice;
    const uint16_t delay =
        choice == SpaceBarChoice ? SpaceBarDelay : static_cast<uint16_t>((choice - 1) * 5);
    if (FullViewChosen()) {
        FullSlideShow(first, delay);
        return;
    }
    // The timer starts when the menu closes, so a first picture that cannot be
    // loaded still gives the next one a sound wait.
    auto timer = platform::dos::TimeOfDay();

    TagSet[first] = false;
    if (picture::LoadPicture(PictureList[first].View(), DisplayMode)) {
        if (picture::Uses256Colours) picture::DisplayPicture(picture::DisplayKind::ToScreen, 0, 0);
        timer = platform::dos::TimeOfDay();
    }
    const int n = PictureCount;
    for (int i = first + 1; i <= n; ++i) {
        if (!TagSet[i]) continue;
        if (textui::WaitKeyOrMouse(false, textui::KeySpace, textui::KeyEsc) == textui::KeyEsc) {
            LeaveGraphics();
            return;
        }
        ThrowAwayKeys();
        TagSet[i] = false;
        // A wide picture is drawn onto a new 16-colour screen while it loads,
        // so its wait comes first.
        if (Catalogue[i].width > 320 && DisplayMode != picture::DisplayMcga)
            WaitForDelay(delay, timer);
        if (picture::LoadPicture(PictureList[i].View(), DisplayMode)) {
            WaitForDelay(delay, timer);
            if (picture::Uses256Colours)
                picture::DisplayPicture(picture::DisplayKind::ToScreen, 0, 0);
            timer = platform::dos::TimeOfDay();
        }
    }
    textui::Beep(440);
    ThrowAwayKeys();
    for (;;) {
        const uint8_t key = textui::WaitKeyOrMouse(true, textui::KeySpace, textui::KeyEsc);
        if (key == textui::KeySpace || key == textui::KeyEsc) break;
    }
    LeaveGraphics();
}

}  // namespace shell
