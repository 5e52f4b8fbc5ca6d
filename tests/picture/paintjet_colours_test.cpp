// Matching picture colours to the PaintJet's 330 colours.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <tuple>

#include "machine/printer.h"
#include "picture/picture.h"
#include "printing/printing.h"
#include "tests/support/machine_fixture.h"

namespace {

using namespace picture;

TEST(PaintJetColours, TellingEntries) {
    struct Case {
        int entry;
        int red, green, blue;
    };
    const Case cases[] = {{327, 4, 4, 6}, {328, 15, 16, 18}, {329, 43, 43, 45}, {330, 90, 88, 85},
                          {11, 0, 0, 6},  {1, 4, 4, 12},     {125, 63, 20, 15}, {281, 2, 22, 64}};
    for (const auto& c : cases) {
        // Entries are numbered from 1, so entry n sits at index n - 1.
        const auto& e = PaintJetColours[c.entry - 1];
        EXPECT_EQ(std::tie(e.red, e.green, e.blue), std::tie(c.red, c.green, c.blue)) << c.entry;
    }
    // Collecting every triple in a set shows whether two entries share a colour: 330 distinct
    // triples mean no duplicates.
    std::set<std::tuple<int, int, int>> distinct;
    for (const auto& e : PaintJetColours) {
        distinct.insert({e.red, e.green, e.blue});
        EXPECT_LE(e.red, 90);
        EXPECT_LE(e.green, 88);
        EXPECT_GE(e.blue, 6);
        EXPECT_LE(e.blue, 85);
        // Entry 11 is the only one with red and green both below 4.
        if (e.red < 4 && e.green < 4) {
            // The pointer difference gives the entry's index, and index 10 is entry 11.
            EXPECT_EQ(&e - PaintJetColours.data(), 10);
        }
    }
    EXPECT_EQ(distinct.size(), 330u);
}

TEST(PaintJetColours, UnitConversions) {
    struct Case {
        int in[3];
        int printer[3];
    };
    // ToPrinterUnits rewrites its three arguments in place, taking 0 to 63 screen components to
    // the table's scale.
    const Case toPrinter[] = {{{0, 0, 0}, {4, 4, 6}},
                              {{63, 63, 63}, {89, 88, 84}},
                              {{63, 0, 0}, {89, 4, 6}},
                              {{32, 32, 32}, {47, 46, 46}},
                              {{3, 3, 3}, {7, 8, 9}}};
    for (const auto& c : toPrinter) {
        uint8_t r = c.in[0], g = c.in[1], b = c.in[2];
        ToPrinterUnits(r, g, b);
        EXPECT_EQ(std::tie(r, g, b), std::tie(c.printer[0], c.printer[1], c.printer[2])) << c.in[0];
    }
    // Here the `printer` field holds the expected screen components that ToScreenUnits writes back
    // in place.
    const Case toScreen[] = {{{90, 88, 85}, {63, 63, 62}},
                             {{4, 4, 6}, {0, 0, 0}},
                             {{63, 20, 15}, {42, 12, 5}},
                             {{43, 43, 45}, {27, 28, 30}},
                             {{2, 22, 64}, {0, 13, 46}}};
    for (const auto& c : toScreen) {
        uint8_t r = c.in[0], g = c.in[1], b = c.in[2];
        ToScreenUnits(r, g, b);
        EXPECT_EQ(std::tie(r, g, b), std::tie(c.printer[0], c.printer[1], c.printer[2])) << c.in[0];
    }
}

TEST(PaintJetColours, NearestEntryWithTiesToTheHigherOne) {
    struct Case {
        int red, green, blue;
        int entry;
    };
    // Each colour is first taken to printer units. For example, (32, 32, 32) becomes (47, 46, 46),
    // whose nearest entry is 329 at (43, 43, 45).
    const Case cases[] = {
        {0, 0, 0, 327}, {63, 63, 63, 330}, {63, 0, 0, 125}, {32, 32, 32, 329}, {0, 0, 63, 281}};
    for (const auto& c : cases)
        EXPECT_EQ(MatchPaintJetColour(c.red, c.green, c.blue), c.entry) << c.red;

    // (63, 0, 0) lies 1013 from entry 125 and no closer to any other entry.
    const auto& e = PaintJetColours[124];
    // (63, 0, 0) becomes (89, 4, 6) in printer units. Entry 125 is (63, 20, 15), so the distance
    // is 26² + 16² + 9² = 676 + 256 + 81.
    EXPECT_EQ(
        (89 - e.red) * (89 - e.red) + (4 - e.green) * (4 - e.green) + (6 - e.blue) * (6 - e.blue),
        1013);

    // Against a plain nearest-entry scan over a grid of colours, which meets ties.
    int ties = 0;
    // A step of 3 gives 22 values per component, from 0 to 63, so the scan covers 10648 colours.
    for (int r = 0; r < 64; r += 3) {
        for (int g = 0; g < 64; g += 3) {
            for (int b = 0; b < 64; b += 3) {
                uint8_t pr = r, pg = g, pb = b;
                ToPrinterUnits(pr, pg, pb);
                // The starting best of 1 << 30 is larger than any squared distance, so entry 1
                // always sets it.
                int best = 1 << 30, last = 0, count = 0;
                for (int i = 0; i < PaintJetColourCount; ++i) {
                    const auto& c = PaintJetColours[i];
                    const int d = (pr - c.red) * (pr - c.red) + (pg - c.green) * (pg - c.green) +
                                  (pb - c.blue) * (pb - c.blue);
                    // On an equal distance `last` moves on to the later entry, so the scan ends on
                    // the highest-numbered entry among those equally near.
                    if (d < best)
                        best = d, last = i + 1, count = 1;
                    else if (d == best)
                        last = i + 1, ++count;
                }
                EXPECT_EQ(MatchPaintJetColour(r, g, b), last);
                // A count above 1 means several entries were equally near this colour.
                ties += count > 1;
            }
        }
    }
    EXPECT_GT(ties, 0);  // the scan above did meet ties
}

TEST(PaintJetColours, TranslateWritesOnlyThePicturesColours) {
    // The palette holds three bytes per colour, so colour 1 occupies indices 3 to 5.
    picture::Palette.fill(0);
    picture::Palette[3] = picture::Palette[4] = picture::Palette[5] = 63;  // colour 1 white
    picture::PictureInfo.ColourCount = 2;
    PreviewPalette.fill(7);
    // Only the first ColourCount colours are translated, so index 6, the start of colour 2, keeps
    // the filled value 7.
    TranslatePaletteToPaintJet();
    EXPECT_EQ(PreviewPalette[0], 0);  // black
    EXPECT_EQ(PreviewPalette[3], 63);
    EXPECT_EQ(PreviewPalette[5], 62);
    EXPECT_EQ(PreviewPalette[6], 7);  // colour 2 untouched

    // With a count of zero nothing is translated, and the preview palette keeps its fill.
    picture::PictureInfo.ColourCount = 0;
    PreviewPalette.fill(9);
    TranslatePaletteToPaintJet();
    EXPECT_EQ(PreviewPalette[0], 9);
}

}  // namespace
