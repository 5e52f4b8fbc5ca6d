/*
 * Defines the shared picture list, tags, catalogue and start directory, with helpers to clear tags
 * and read the path.
 */
#include "textui/shared_state.h"

namespace kavelo {

PictureNames PictureList;
int16_t PictureCount = 0;
TagFlags TagSet;
CatalogueTable Catalogue;
std::array<char, MaxPath> StartDirectory{};

void ResetTags() {
    TagSet[0] = true;
    // Only positions 1 to PictureCount are cleared; flags beyond the count keep their old values.
    for (int i = 1; i <= PictureCount; ++i) TagSet[i] = false;
}

std::string_view StartDirectoryPath() {
    return StartDirectory.data();
}

}  // namespace kavelo
