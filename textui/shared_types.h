// The records every subsystem shares: the length-prefixed string, the item and
// picture lists, the tags and the catalogue. Their layouts are byte for byte
// what GIF.DTA and the menus expect, so a record can be written as it is.
#pragma once

#include <algorithm>
#include <array>
#include <compare>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string_view>

namespace kavelo {

// A length byte followed by room for N characters. Storing a longer text keeps
// its first N characters; the bytes after the length carry no meaning.
template <std::size_t N>
struct ShortString {
    static_assert(N >= 1 && N <= 255, "the length must fit its byte");
    static constexpr std::size_t Capacity = N;

    uint8_t length = 0;
    std::array<char, N> chars{};

    constexpr ShortString() = default;
    // From any text: a literal, a std::string, a string_view.
    template <typename Text>
    requires std::convertible_to<const Text&, std::string_view>
    constexpr ShortString(const Text& text) { Assign(std::string_view(text)); }
    template <std::size_t M>
    constexpr ShortString(const ShortString<M>& other) {
        Assign(other.View());
    }

    constexpr void Assign(std::string_view text) {
        length = static_cast<uint8_t>(std::min(text.size(), N));
        std::copy_n(text.begin(), length, chars.begin());
    }
    // A length byte read from a file may claim more than there is room for.
    constexpr std::size_t Size() const { return std::min<std::size_t>(length, N); }
    constexpr bool Empty() const { return Size() == 0; }
    constexpr std::string_view View() const { return {chars.data(), Size()}; }
    constexpr uint8_t operator[](std::size_t i) const { return static_cast<uint8_t>(chars[i]); }
    // Appends what fits; false when something was cut.
    constexpr bool Append(std::string_view text) {
        const std::size_t room = N - Size();
        const std::size_t taken = std::min(room, text.size());
        std::copy_n(text.begin(), taken, chars.begin() + Size());
        length = static_cast<uint8_t>(Size() + taken);
        return taken == text.size();
    }
    constexpr bool Append(char ch) { return Append(std::string_view(&ch, 1)); }
    // Keeps the first `size` characters (no-op when already shorter).
    constexpr void Truncate(std::size_t size) {
        length = static_cast<uint8_t>(std::min(Size(), size));
    }
};

// Byte by byte over the shorter length, bytes unsigned; when that much is
// equal, the shorter string is the smaller.
constexpr std::strong_ordering CompareBytes(std::string_view a, std::string_view b) {
    const std::size_t common = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < common; ++i) {
        const auto x = static_cast<uint8_t>(a[i]);
        const auto y = static_cast<uint8_t>(b[i]);
        if (x != y) return x <=> y;
    }
    return a.size() <=> b.size();
}

template <std::size_t N, std::size_t M>
constexpr std::strong_ordering operator<=>(const ShortString<N>& a, const ShortString<M>& b) {
    return CompareBytes(a.View(), b.View());
}
template <std::size_t N, std::size_t M>
constexpr bool operator==(const ShortString<N>& a, const ShortString<M>& b) {
    return a.View() == b.View();
}
template <std::size_t N>
constexpr std::strong_ordering operator<=>(const ShortString<N>& a, std::string_view b) {
    return CompareBytes(a.View(), b);
}
template <std::size_t N>
constexpr bool operator==(const ShortString<N>& a, std::string_view b) {
    return a.View() == b;
}

using ListEntry = ShortString<12>;
static_assert(sizeof(ListEntry) == 13);

// Element 0 is a width template of number signs, the items follow from 1, and
// the first empty element after them ends the list (so at most 254 items).
constexpr int ListSize = 256;
using ItemList = std::array<ListEntry, ListSize>;
static_assert(sizeof(ItemList) == 3328);
// The picture names of the current directory, in the same form; the template
// is eight number signs.
using PictureNames = ItemList;

// Fills a list from element 0 (the template) on and puts the end mark after
// the last item; each text keeps at most 12 characters.
inline void SetItems(ItemList& list, std::initializer_list<std::string_view> templateAndItems) {
    std::size_t i = 0;
    for (std::string_view text : templateAndItems) list[i++].Assign(text);
    list[i].Assign("");
}

// The longest path the program keeps (the start directory), NUL included.
constexpr int MaxPath = 4096;

// One flag per picture; element 0 says whether the pick list may tag.
using TagFlags = std::array<bool, ListSize>;

// The menu bar's items 1 to 8 at elements 0 to 7; the items end at the first
// empty element or after the eighth.
constexpr int MenuBarSize = 8;
using MenuBarItems = std::array<ListEntry, MenuBarSize>;

// A 16-bit unsigned integer stored little-endian whatever the host, so that a
// record has no padding and reads and writes as the catalogue file holds it.
// Sizes run to 65535: a GIF's width and height are unsigned words.
struct UInt16LE {
    uint8_t low = 0;
    uint8_t high = 0;

    constexpr UInt16LE() = default;
    constexpr UInt16LE(uint16_t value) { *this = value; }
    constexpr UInt16LE& operator=(uint16_t value) {
        low = static_cast<uint8_t>(value & 0xFF);
        high = static_cast<uint8_t>(value >> 8);
        return *this;
    }
    constexpr operator uint16_t() const { return static_cast<uint16_t>(low | (high << 8)); }
};
static_assert(sizeof(UInt16LE) == 2 && alignof(UInt16LE) == 1);

// One record of the catalogue: the picture's eight-character name, its size,
// the size of its global colour table and a description.
struct CatalogueEntry {
    ShortString<8> name;
    UInt16LE width;
    UInt16LE height;
    UInt16LE colours;
    ShortString<32> description;
};
static_assert(sizeof(CatalogueEntry) == 48);
static_assert(offsetof(CatalogueEntry, width) == 9 && offsetof(CatalogueEntry, height) == 11 &&
              offsetof(CatalogueEntry, colours) == 13 &&
              offsetof(CatalogueEntry, description) == 15);

// 255 records; record k describes picture k and sits at byte (k - 1) * 48, as
// in GIF.DTA, so the whole record array is the file's image.
constexpr int CatalogueRecords = 255;
struct CatalogueTable {
    std::array<CatalogueEntry, CatalogueRecords> records{};

    constexpr CatalogueEntry& operator[](int position) { return records[position - 1]; }
    constexpr const CatalogueEntry& operator[](int position) const { return records[position - 1]; }
};
constexpr std::size_t CatalogueFileBytes = CatalogueRecords * sizeof(CatalogueEntry);
static_assert(sizeof(CatalogueTable) == CatalogueFileBytes && CatalogueFileBytes == 12240);

}  // namespace kavelo
