// The length-prefixed string and the catalogue record's bytes.
#include <gtest/gtest.h>

#include <compare>
#include <cstring>
#include <string>

#include "textui/shared_types.h"

namespace {

using kavelo::ShortString;

// Text longer than the capacity is cut on construction and when converting to a narrower capacity.
// Append keeps what fits and reports false: with capacity 4, "AB" plus "C" succeeds, and "DEF"
// then adds only "D".
TEST(ShortString, StoringALongerTextKeepsItsFirstCharacters) {
    ShortString<8> name = "HIPPOPOTAMUS";
    EXPECT_EQ(name.View(), "HIPPOPOT");
    EXPECT_EQ(name.length, 8);
    const ShortString<12> wide = "ABCDEFGHIJKLMNO";
    const ShortString<8> narrow = wide;
    EXPECT_EQ(narrow.View(), "ABCDEFGH");
    ShortString<4> text = "AB";
    EXPECT_TRUE(text.Append("C"));
    EXPECT_FALSE(text.Append("DEF"));
    EXPECT_EQ(text.View(), "ABCD");
}

// Size and View clamp the stored length to the capacity, so a length byte of 200 reads as 8.
TEST(ShortString, ALengthByteBeyondTheCapacityIsReadAsTheCapacity) {
    ShortString<8> name = "CAT";
    name.length = 200;  // as a damaged catalogue file may hold it
    EXPECT_EQ(name.Size(), 8u);
    EXPECT_EQ(name.View().size(), 8u);
}

struct OrderCase {
    std::string a;
    std::string b;
    std::strong_ordering expected;
};

// A string that is a prefix of the other is smaller, and trailing spaces count as characters.
// Bytes compare unsigned, so 0xFE sorts above 'Z' and 0x82 above 'z'.
TEST(ShortString, ComparesByteByByteAndTheShorterIsSmaller) {
    const OrderCase cases[] = {
        {"AB", "AB1", std::strong_ordering::less},
        {"AB1", "AC", std::strong_ordering::less},
        {"", "A", std::strong_ordering::less},
        {"CAT", "CAT", std::strong_ordering::equal},
        {"CA      ", "CAT     ", std::strong_ordering::less},
        // Bytes compare unsigned: the catalogue marker is above every name.
        {"\xFE       ", "ZZZZZZZZ", std::strong_ordering::greater},
        {"\x82", "z", std::strong_ordering::greater},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.a + " vs " + c.b);
        const ShortString<12> a = c.a;
        const ShortString<12> b = c.b;
        EXPECT_EQ(a <=> b, c.expected);
        // 0 <=> expected gives the reversed ordering, which checks that the comparison is
        // antisymmetric.
        EXPECT_EQ(b <=> a, 0 <=> c.expected);
        // Equality must agree with the three-way result for every case.
        EXPECT_EQ(a == b, c.expected == 0);
    }
}

TEST(ShortString, ComparesAcrossCapacities) {
    const ShortString<8> record = "DOG     ";
    const ShortString<12> listed = "DOG     ";
    EXPECT_TRUE(record == listed);
    // Nine characters against eight with the same prefix: the longer one is greater even though
    // its extra character is a space.
    EXPECT_TRUE(ShortString<12>("DOG      ") > record);
    EXPECT_TRUE(record == std::string_view("DOG     "));
}

// The record is stored packed: a length byte and eight name bytes, then width, height and colours
// as little-endian 16-bit values at offsets 9, 11 and 13. A length byte and 27 description bytes
// follow.
TEST(CatalogueEntry, HasTheLayoutOfTheFileRecord) {
    kavelo::CatalogueTable catalogue{};
    kavelo::CatalogueEntry& entry = catalogue[2];
    entry.name = "CAT     ";
    entry.width = 320;
    entry.height = 65534;
    entry.colours = 256;
    entry.description = "No Description Available   ";

    unsigned char bytes[sizeof catalogue];
    std::memcpy(bytes, &catalogue, sizeof catalogue);
    // Offset 48 is where the test expects record 2 to begin in the table's bytes.
    const unsigned char* record = bytes + 48;  // record 2
    EXPECT_EQ(record[0], 8);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(record + 1), 8), "CAT     ");
    EXPECT_EQ(record[9], 0x40);  // 320 little-endian
    EXPECT_EQ(record[10], 0x01);
    EXPECT_EQ(record[11], 0xFE);  // 65534
    EXPECT_EQ(record[12], 0xFF);
    EXPECT_EQ(record[13], 0x00);  // 256
    EXPECT_EQ(record[14], 0x01);
    EXPECT_EQ(record[15], 27);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(record + 16), 27),
              "No Description Available   ");
    // Reading the unaligned height back through the struct must give the same value that the bytes
    // hold.
    EXPECT_EQ(entry.height, 65534);
    EXPECT_EQ(sizeof catalogue, 12240u);
}

}  // namespace
