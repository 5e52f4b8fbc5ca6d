/* The first image of a GIF as palette indexes, decoded by Wuffs (bench/wuffs_gif.c). */
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The picture's size, or 0 when the file has no image Wuffs reads. */
int WuffsGifSize(const uint8_t* file, size_t size, uint32_t* width, uint32_t* height);
/* Decodes the first image into `indexes`, width x height bytes plus 1024 for the palette
 * that Wuffs keeps beside them; 0 on any error. */
int WuffsGifDecode(const uint8_t* file, size_t size, uint8_t* indexes, size_t indexesSize);

#ifdef __cplusplus
}
#endif
