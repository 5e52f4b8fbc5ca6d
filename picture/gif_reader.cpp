// The GIF file reader: the header, the colour tables and the image descriptor,
// and the choice between the 256-colour pages and a 16-colour screen.
#include <algorithm>
#include <cstring>

#include "machine/ascii.h"
#include "machine/dos.h"
#include "machine/frontend.h"
#include "machine/keyboard.h"
#include "machine/video.h"
#include "picture/picture.h"

namespace picture {

PictureInfoRecord PictureInfo;
PaletteTable Palette{};
PaletteTable SavedPalette{};
bool Uses256Colours = true;
uint8_t SixteenColourMode = platform::video::Mode640x200;
FileName PictureFileName;

namespace {

constexpr uint8_t ImageSeparator = 0x2C;
constexpr uint8_t ExtensionIntroducer = 0x21;
constexpr uint8_t ColourTableFlag = 0x80;
constexpr uint8_t InterlacedFlag = 0x40;
constexpr std::string_view FileExtension = ".GIF";

// The bytes still to be read lie between FileNext and FileEnd: the part of the
// open picture file read ahead into ReadAhead, or a picture held in memory.
// Reading ahead keeps the file services to one call per 16 KiB, however small
// the file's sub-blocks are.
platform::dos::Handle PictureFile = platform::dos::NoHandle;
std::array<uint8_t, 16384> ReadAhead;
const uint8_t* FileNext = nullptr;
const uint8_t* FileEnd = nullptr;

// Esc is looked at while extensions are skipped during a load, as during the
// image data, but not while headers are read for the catalogue.
bool PollKeyboard = false;
constexpr uint8_t EscKey = 27;

// Whether the screen descriptor announced a global colour table.
bool HasGlobalTable = false;

// The name as the picture list holds it, without its padding blanks, plus
// ".GIF"; cut to the 255 characters a file name has.
void SetPictureFileName(std::string_view name) {
    while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
    auto& text = PictureFileName.text;
    const std::size_t base = std::min(name.size(), text.size());
    std::copy_n(name.begin(), base, text.begin());
    const std::size_t extension = std::min(FileExtension.size(), text.size() - base);
    std::copy_n(FileExtension.begin(), extension, text.begin() + base);
    PictureFileName.length = uint8_t(base + extension);
}

uint16_t Word(const uint8_t* bytes) {
    return uint16_t(bytes[0] | bytes[1] << 8);
}

// `count` entries of 8-bit red, green, blue into Palette as 6-bit values; the
// entries after them are 0, and SavedPalette takes the result.
bool ReadPalette(int count) {
    std::array<uint8_t, PaletteBytes> table;
    const std::span<uint8_t> bytes(table.data(), std::size_t(3 * count));
    if (!ReadPictureBytes(bytes)) return false;
    Palette.fill(0);
    std::transform(bytes.begin(), bytes.end(), Palette.begin(), [](uint8_t v) { return v / 4; });
    SavedPalette = Palette;
    return true;
}

// A waiting key is read once per sub-block; Esc stops the load, any other key
// is dropped.
bool EscDuringLoad() {
    if (!PollKeyboard || !platform::keyboard::KeyWaiting()) return false;
    const uint8_t key = platform::keyboard::ReadKey();
    if (key == 0) platform::keyboard::ReadKey();  // the scan code of a key without a character
    return key == EscKey;
}

// An extension block after its introducer: the label, then sub-blocks up to
// the empty one.
bool SkipExtension() {
    std::array<uint8_t, 255> block;
    uint8_t label = 0;
    uint8_t length = 0;
    if (!ReadPictureByte(label)) return false;
    while (ReadPictureByte(length)) {
        if (length == 0) return true;
        if (EscDuringLoad() || !ReadPictureBytes({block.data(), length})) return false;
    }
    return false;
}

// Refills the read-ahead from the file; false at its end.
bool ReadFileAhead() {
    if (PictureFile == platform::dos::NoHandle) return false;
    const std::size_t count = platform::dos::Read(PictureFile, ReadAhead);
    FileNext = ReadAhead.data();
    FileEnd = FileNext + count;
    return count > 0;
}

bool ReadHeader() {
    return ReadScreenDescriptor() && ReadColourTable() && ReadImageDescriptor();
}

// Smart shows pictures up to 320 wide in 256 colours and wider ones in 16;
// MCGA always uses 256 colours, VGA always 16.
void ChooseDisplayPath(uint8_t displayMode) {
    const bool sixteen = (PictureInfo.Width > ScreenWidth && displayMode == DisplaySmart) ||
                         displayMode == DisplayVga;
    if (!sixteen) {
        Uses256Colours = true;
        return;
    }
    ReduceTo16Colours();
    SavedPalette = Palette;
    // Taller pictures than 480 rows go on the 480-row screen too: the rest of
    // video memory holds rows up to 818, from where the viewer scrolls them in.
    const uint16_t height = PictureInfo.Height;
    SixteenColourMode = height <= 200   ? platform::video::Mode640x200
                        : height <= 350 ? platform::video::Mode640x350
                                        : platform::video::Mode640x480;
    Uses256Colours = false;
    SetVideoMode(SixteenColourMode);
    SetPalette(Palette, SixteenColourPalette());
}

}  // namespace

// Reading is work, as a file read is: the keyboard polls between reads never
// look to the frontend like a program waiting for input.
bool ReadPictureBytes(std::span<uint8_t> out) {
    platform::NoteDeviceAccess();
    std::size_t done = 0;
    while (done < out.size()) {
        if (FileNext == FileEnd && !ReadFileAhead()) return false;
        const std::size_t count = std::min(out.size() - done, std::size_t(FileEnd - FileNext));
        std::memcpy(out.data() + done, FileNext, count);
        FileNext += count;
        done += count;
    }
    return true;
}

bool ReadPictureByte(uint8_t& byte) {
    return ReadPictureBytes({&byte, 1});
}

bool OpenPictureFile() {
    PictureFile = platform::dos::Open(PictureFileName.View());
    FileNext = FileEnd = nullptr;
    return PictureFile != platform::dos::NoHandle;
}

void ClosePictureFile() {
    if (PictureFile != platform::dos::NoHandle) platform::dos::Close(PictureFile);
    PictureFile = platform::dos::NoHandle;
    FileNext = FileEnd = nullptr;
}

bool ReadScreenDescriptor() {
    std::array<uint8_t, 13> header;
    if (!ReadPictureBytes(header)) return false;
    for (int i = 0; i < 3; ++i) {
        if (platform::AsciiUpper(header[i]) != "GIF"[i]) return false;
    }
    PictureInfo.ColourCount = uint16_t(1 << ((header[10] & 7) + 1));
    HasGlobalTable = (header[10] & ColourTableFlag) != 0;
    return true;
}

// Without a global table (a flag that today's files do clear) there are no
// colours to read: Palette is black until a local table says otherwise.
bool ReadColourTable() {
    if (HasGlobalTable) return ReadPalette(PictureInfo.ColourCount);
    Palette.fill(0);
    SavedPalette = Palette;
    return true;
}

// Extension blocks (graphic control, comments, application data) may stand
// before the image; a trailer or any other byte there means the file has no
// image to show.
bool ReadImageDescriptor() {
    uint8_t introducer = 0;
    for (;;) {
        if (!ReadPictureByte(introducer)) return false;
        if (introducer == ImageSeparator) break;
        if (introducer != ExtensionIntroducer || !SkipExtension()) return false;
    }
    std::array<uint8_t, 9> descriptor;
    if (!ReadPictureBytes(descriptor)) return false;
    PictureInfo.Left = Word(&descriptor[0]);
    PictureInfo.Top = Word(&descriptor[2]);
    PictureInfo.Width = Word(&descriptor[4]);
    PictureInfo.Height = Word(&descriptor[6]);
    PictureInfo.Interlaced = (descriptor[8] & InterlacedFlag) != 0;
    if ((descriptor[8] & ColourTableFlag) == 0) return true;
    // A local colour table is the picture's palette.
    PictureInfo.ColourCount = uint16_t(1 << ((descriptor[8] & 7) + 1));
    return ReadPalette(PictureInfo.ColourCount);
}

bool LoadPicture(std::string_view name, uint8_t displayMode) {
    SetPictureFileName(name);
    if (!OpenPictureFile()) return false;
    PollKeyboard = true;
    const bool headerRead = ReadHeader();
    PollKeyboard = false;
    if (!headerRead) {
        ClosePictureFile();
        return false;
    }
    ChooseDisplayPath(displayMode);
    ClearPages();
    DecodeImage();
    ClosePictureFile();
    return true;
}

bool ReadPictureHeader(std::string_view name) {
    SetPictureFileName(name);
    if (!OpenPictureFile()) return false;
    const bool ok = ReadHeader();
    ClosePictureFile();
    return ok;
}

bool DecodeGifInMemory(std::span<const uint8_t> file) {
    ClosePictureFile();
    FileNext = file.data();
    FileEnd = file.data() + file.size();
    const bool ok = ReadHeader();
    if (ok) {
        Uses256Colours = true;
        DecodeImageData(false);
    }
    FileNext = FileEnd = nullptr;
    return ok;
}

}  // namespace picture
