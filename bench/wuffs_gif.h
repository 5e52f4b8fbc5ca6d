/* The first image of a GIF as palette indexes, or every frame composed to RGBA, decoded by Wuffs
 * (bench/wuffs_gif.c). */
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

/* Composes every frame of one pass onto `canvas`, width x height x 4 bytes of RGBA not
 * premultiplied, starting transparent: Wuffs decodes each frame into it with its own blend,
 * this function applies the previous frame's disposal, restoring from `saved` (as large as the
 * canvas). The number of frames, or 0 on any error. */
int WuffsGifCompose(const uint8_t* file, size_t size, uint8_t* canvas, uint8_t* saved,
                    size_t canvasSize);

#ifdef __cplusplus
}
#endif
