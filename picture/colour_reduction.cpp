// The reduction of a picture's colours to 16 of the 64 colours of the
// 16-colour hardware, chosen by how many palette entries lie nearest to each.
#include "picture/picture.h"

namespace picture {

std::array<uint8_t, 256> ColourMap{};

namespace {

constexpr int ChosenCount = 16;
// Larger than any distance of two 6-bit colours (3 x 63 x 63 = 11907).
constexpr int FarAway = 32000;

Rgb6 PaletteColour(int i) {
    return {Palette[3 * i], Palette[3 * i + 1], Palette[3 * i + 2]};
}

int Distance(Rgb6 a, Rgb6 b) {
    const int r = a.red - b.red;
    const int g = a.green - b.green;
    const int bl = a.blue - b.blue;
    return r * r + g * g + bl * bl;
}

// The nearest of `colours`; of equally near ones the lowest-numbered.
template <std::size_t N>
int Nearest(const std::array<Rgb6, N>& colours, Rgb6 colour) {
    int best = 0;
    int bestDistance = FarAway;
    for (std::size_t j = 0; j < N; ++j) {
        const int d = Distance(colours[j], colour);
        if (d < bestDistance) {
            best = int(j);
            bestDistance = d;
        }
    }
    return best;
}

// The entry with the largest count, the lowest-numbered on equal counts; its
// count becomes -1 so that it is never chosen again. Once no count is above 0
// the lowest-numbered entries not yet chosen come out in order.
int TakeLargest(std::array<int16_t, 64>& histogram) {
    int best = 0;
    for (int j = 1; j < int(histogram.size()); ++j) {
        if (histogram[j] > histogram[best]) best = j;
    }
    histogram[best] = -1;
    return best;
}

}  // namespace

// The counters count palette entries, not pixels: a colour that fills half
// the picture counts once.
void ReduceTo16Colours() {
    const int count = PictureInfo.ColourCount;
    if (count <= ChosenCount) {
        for (int i = 0; i < count; ++i) ColourMap[i] = uint8_t(i);
        return;
    }
    std::array<int16_t, 64> histogram{};
    for (int i = 0; i < count; ++i) ++histogram[Nearest(EgaColours, PaletteColour(i))];
    std::array<Rgb6, ChosenCount> chosen;
    for (Rgb6& colour : chosen) colour = EgaColours[TakeLargest(histogram)];
    for (int i = 0; i < count; ++i) ColourMap[i] = uint8_t(Nearest(chosen, PaletteColour(i)));
    for (int k = 0; k < ChosenCount; ++k) {
        Palette[3 * k] = chosen[k].red;
        Palette[3 * k + 1] = chosen[k].green;
        Palette[3 * k + 2] = chosen[k].blue;
    }
}

}  // namespace picture
