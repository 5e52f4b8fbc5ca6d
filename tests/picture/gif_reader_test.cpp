// The GIF reader: signature, colour tables, image descriptor, the choice of
// the display path, and files that are short or hold no image.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "machine/dos.h"
#include "machine/keyboard.h"
#include "machine/video.h"
#include "picture/picture.h"
#include "tests/picture/gif_bytes.h"

namespace {

using namespace picture_test;
using picture::PictureInfo;

// Clear code, the root 1, the end code: one pixel of colour 1 (2-bit roots).
Bytes OnePixelCodes() {
    return CodeStream().Put(4, 3).Put(1, 3).Put(5, 3).Finish();
}

class GifReader : public PictureTest {};

TEST_F(GifReader, SignatureIsGifInAnyCase) {
    struct Case {
        std::string_view signature;
        bool accepted;
    };
    const Case cases[] = {
        {"GIF89a", true},
        {"gif87a", true},
        {"gIf???", true},
        {std::string_view("GiF\xff\x00\x01", 6), true},
        {"GIG89a", false},
        {"JIF89a", false},
        {"GI\xc6"
         "89a",
         false},
        {"G1F89a", false},
    };
    for (const Case& c : cases) {
        const Bytes file = Join({ScreenDescriptor(0x80, c.signature), ColourTable(2),
                                 ImageDescriptor(1, 1), ImageData(2, OnePixelCodes())});
        EXPECT_EQ(Load(file), c.accepted) << c.signature;
        EXPECT_EQ(picture::ReadPictureHeader("TEST"), c.accepted) << c.signature;
    }
}

TEST_F(GifReader, ColourTableSizeComesFromThePackedByte) {
    struct Case {
        uint8_t packed;
        int tableEntries;  // entries in the file
        uint16_t colourCount;
    };
    const Case cases[] = {
        {0x80, 2, 2},
        {0x83, 16, 16},
        {0x87, 256, 256},
        // No global table: none is read, and the palette is black.
        {0x07, 0, 256},
    };
    for (const Case& c : cases) {
        picture::Palette.fill(77);  // what an earlier picture left
        const Bytes file = Join({ScreenDescriptor(c.packed), ColourTable(c.tableEntries),
                                 ImageDescriptor(1, 1), ImageData(2, OnePixelCodes())});
        ASSERT_TRUE(Load(file)) << int(c.packed);
        EXPECT_EQ(PictureInfo.ColourCount, c.colourCount);
        for (int i = 0; i < 256; ++i) {
            // 8-bit values 4i, 4i+1, 4i+2 (mod 256) are all i mod 64 in 6 bits; entries
            // beyond the table are 0.
            const uint8_t expected = i < c.tableEntries ? uint8_t(i % 64) : 0;
            for (int k = 0; k < 3; ++k) ASSERT_EQ(picture::Palette[3 * i + k], expected) << i;
        }
        EXPECT_EQ(picture::SavedPalette, picture::Palette);
        EXPECT_EQ(Page1()[0], 1) << "the image after the table decodes";
    }
}

TEST_F(GifReader, HeaderFieldsAndNamePadding) {
    const Bytes file =
        Join({ScreenDescriptor(0x81), ColourTable(4), ImageDescriptor(300, 150, 0x40, 10, 7),
              ImageData(2, OnePixelCodes())});
    platform::dos::AddMemoryFile("PADDED.GIF", file);
    ASSERT_TRUE(picture::ReadPictureHeader("PADDED  "));
    EXPECT_EQ(PictureInfo.ColourCount, 4);
    EXPECT_EQ(PictureInfo.Left, 10);
    EXPECT_EQ(PictureInfo.Top, 7);
    EXPECT_EQ(PictureInfo.Width, 300);
    EXPECT_EQ(PictureInfo.Height, 150);
    EXPECT_TRUE(PictureInfo.Interlaced);
    EXPECT_EQ(Page1()[0], 0) << "the header alone decodes nothing";
}

// Which path a picture takes, by the display setting and its size; the
// 16-colour path sets its mode by the height.
TEST_F(GifReader, DisplayPathByModeWidthAndHeight) {
    struct Case {
        uint8_t displayMode;
        uint16_t width, height;
        bool uses256;
        uint8_t videoMode;  // after the load
    };
    using namespace platform::video;
    const Case cases[] = {
        {picture::DisplaySmart, 320, 200, true, ModeText},
        {picture::DisplaySmart, 321, 200, false, Mode640x200},
        {picture::DisplaySmart, 320, 1000, true, ModeText},
        {picture::DisplayVga, 320, 200, false, Mode640x200},
        {picture::DisplayMcga, 640, 480, true, ModeText},
        {picture::DisplayVga, 640, 201, false, Mode640x350},
        {picture::DisplayVga, 640, 350, false, Mode640x350},
        {picture::DisplayVga, 640, 351, false, Mode640x480},
        {picture::DisplayVga, 640, 1024, false, Mode640x480},
        {picture::DisplayVga, 640, 1025, false, Mode640x480},
    };
    for (const Case& c : cases) {
        platform::video::SetMode(ModeText);
        const Bytes file =
            Join({ScreenDescriptor(0x80), ColourTable(2), ImageDescriptor(c.width, c.height),
                  ImageData(2, OnePixelCodes())});
        ASSERT_TRUE(Load(file, c.displayMode));
        EXPECT_EQ(picture::Uses256Colours, c.uses256) << c.width << "x" << c.height;
        EXPECT_EQ(platform::video::CurrentMode(), c.videoMode) << c.width << "x" << c.height;
        if (!c.uses256) {
            EXPECT_EQ(picture::SixteenColourMode, c.videoMode);
        }
    }
}

TEST_F(GifReader, SixteenColourPathLoadsTheColourRegisters) {
    const Bytes file = Join({ScreenDescriptor(0x81), ColourTable(4), ImageDescriptor(640, 480),
                             ImageData(2, OnePixelCodes())});
    ASSERT_TRUE(Load(file, picture::DisplaySmart));
    // Colour i of the 640x480 screen shows DAC register DacTableHighRes[i].
    const auto& dac = platform::TheMachine.vga.dac;
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(dac[3 * picture::DacTableHighRes[i]], i) << i;
    }
    EXPECT_EQ(picture::SavedPalette, picture::Palette);
}

TEST_F(GifReader, ShortFilesFailAndLeaveNoFileOpen) {
    const Bytes good = Join({ScreenDescriptor(0x81),
                             ColourTable(4),
                             ImageDescriptor(1, 1),
                             ImageData(2, OnePixelCodes()),
                             {0x3B}});
    const size_t cuts[] = {0, 5, 12, 13, 13 + 11, 13 + 12 + 9};
    // More failures than there are file handles: a handle left open would show.
    for (int round = 0; round < 4; ++round) {
        for (size_t cut : cuts) {
            const Bytes file(good.begin(), good.begin() + long(cut));
            EXPECT_FALSE(Load(file)) << cut;
            EXPECT_FALSE(picture::ReadPictureHeader("TEST")) << cut;
        }
    }
    EXPECT_TRUE(Load(good));
}

TEST_F(GifReader, MissingFileFailsAndKeepsThePicture) {
    ASSERT_TRUE(Load(Join({ScreenDescriptor(0x80), ColourTable(2), ImageDescriptor(5, 3),
                           ImageData(2, OnePixelCodes())})));
    EXPECT_FALSE(picture::LoadPicture("NOSUCH  ", picture::DisplayMcga));
    EXPECT_EQ(PictureInfo.Width, 5);
    EXPECT_EQ(PictureInfo.Height, 3);
}

TEST_F(GifReader, ExtensionBlocksBeforeTheImageAreSkipped) {
    const Bytes graphicControl{0x21, 0xF9, 4, 0x01, 0x0A, 0x00, 0x03, 0x00};
    const Bytes comment{0x21, 0xFE, 3, 'a', 'b', 'c', 2, 'd', 'e', 0x00};
    const Bytes application{0x21, 0xFF, 11,  'N', 'E', 'T', 'S', 'C', 'A', 'P',
                            'E',  '2',  '.', '0', 3,   1,   0,   0,   0x00};
    const Bytes file = Join({ScreenDescriptor(0x80), ColourTable(2), graphicControl, comment,
                             application, ImageDescriptor(1, 1), ImageData(2, OnePixelCodes())});
    ASSERT_TRUE(Load(file));
    EXPECT_EQ(PictureInfo.Width, 1);
    EXPECT_EQ(Page1()[0], 1);
    EXPECT_FALSE(picture::Aborted);
}

TEST_F(GifReader, LocalColourTableIsThePalette) {
    // A global table of 2 colours, a local one of 8 (packed 0x82): colour i of
    // the local table is 8-bit 200 - i, 6-bit (200 - i) / 4.
    Bytes local;
    for (int i = 0; i < 8; ++i) local.insert(local.end(), 3, uint8_t(200 - i));
    const Bytes codes = CodeStream().Put(8, 4).Put(7, 4).Put(9, 4).Finish();
    const Bytes file = Join({ScreenDescriptor(0x80), ColourTable(2), ImageDescriptor(1, 1, 0x82),
                             local, ImageData(3, codes)});
    ASSERT_TRUE(Load(file));
    EXPECT_EQ(PictureInfo.ColourCount, 8);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(picture::Palette[3 * i], (200 - i) / 4) << i;
    EXPECT_EQ(picture::Palette[3 * 8], 0);
    EXPECT_EQ(picture::SavedPalette, picture::Palette);
    EXPECT_EQ(Page1()[0], 7);
}

TEST_F(GifReader, FileWithoutAnImageIsNotAPicture) {
    const Bytes comment{0x21, 0xFE, 1, 'x', 0x00};
    const Bytes files[] = {
        Join({ScreenDescriptor(0x80), ColourTable(2), {0x3B}}),
        Join({ScreenDescriptor(0x80), ColourTable(2), comment, {0x3B}}),
        Join({ScreenDescriptor(0x80), ColourTable(2), comment}),
        Join({ScreenDescriptor(0x80), ColourTable(2), {0x00, 0x2C}}),
        Join({ScreenDescriptor(0x80), ColourTable(2), {0x21, 0xFE, 5, 'a'}}),
    };
    for (const Bytes& file : files) {
        EXPECT_FALSE(Load(file));
        EXPECT_FALSE(picture::ReadPictureHeader("TEST"));
    }
}

// A comment of many one-byte sub-blocks, then the one-pixel image.
Bytes WithLongComment(int subBlocks) {
    Bytes comment{0x21, 0xFE};
    for (int i = 0; i < subBlocks; ++i) comment.insert(comment.end(), {1, 'x'});
    comment.push_back(0);
    return Join({ScreenDescriptor(0x80), ColourTable(2), comment, ImageDescriptor(1, 1),
                 ImageData(2, OnePixelCodes(), 1)});
}

// Esc is looked at while an extension is skipped during a load, as during the
// image data; another key is read and dropped. The catalogue's header reads
// leave the keyboard alone.
TEST_F(GifReader, EscStopsALoadWhileExtensionsAreSkipped) {
    struct Case {
        uint8_t character, scan;
        bool loads;
    };
    for (const Case c : {Case{27, 1, false}, Case{'a', 30, true}, Case{0, 72, true}}) {
        SCOPED_TRACE(int(c.character));
        platform::keyboard::PushKey(c.character, c.scan);
        EXPECT_EQ(Load(WithLongComment(10)), c.loads);
        EXPECT_TRUE(platform::keyboard::QueueEmpty());
    }
    platform::keyboard::PushKey(27, 1);
    platform::dos::AddMemoryFile("TEST.GIF", WithLongComment(10));
    EXPECT_TRUE(picture::ReadPictureHeader("TEST"));
    EXPECT_FALSE(platform::keyboard::QueueEmpty());
    platform::keyboard::Flush();
}

// The keyboard polls of a load are work: however many sub-blocks there are,
// the headless frontend never takes them for a program waiting for input
// (the fixture's empty script would then end the run).
TEST_F(GifReader, KeyboardPollsDuringALoadAreNotWaiting) {
    EXPECT_NO_THROW(EXPECT_TRUE(Load(WithLongComment(5000))));
    EXPECT_EQ(Page1()[0], 1);
}

}  // namespace
