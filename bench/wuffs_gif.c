/* Wuffs' GIF decoder behind two plain C functions, for the benchmark only. */
#define WUFFS_IMPLEMENTATION
#define WUFFS_CONFIG__MODULES
#define WUFFS_CONFIG__MODULE__BASE
#define WUFFS_CONFIG__MODULE__GIF
#define WUFFS_CONFIG__MODULE__LZW
#include "wuffs-v0.4.c"

#include <string.h>

#include "wuffs_gif.h"

/* The decoder holds its LZW tables: too large for the stack. */
static wuffs_gif__decoder Decoder;

/* Initializes the single static decoder afresh on each call, so no state carries over from an
   earlier file; because every public function shares this one decoder, calls must not overlap. It
   then reads only the header and the first image's configuration. A nonzero result means both
   steps succeeded. */
static int ReadConfig(wuffs_base__io_buffer* source, wuffs_base__image_config* config) {
    wuffs_base__status status = wuffs_gif__decoder__initialize(
        &Decoder, sizeof Decoder, WUFFS_VERSION,
        WUFFS_INITIALIZE__LEAVE_INTERNAL_BUFFERS_UNINITIALIZED);
    if (!wuffs_base__status__is_ok(&status)) return 0;
    status = wuffs_gif__decoder__decode_image_config(&Decoder, config, source);
    return wuffs_base__status__is_ok(&status);
}

int WuffsGifSize(const uint8_t* file, size_t size, uint32_t* width, uint32_t* height) {
    /* The whole file is already in memory, so the reader is marked closed: a truncated file gives
       an error instead of a request for more data. */
    wuffs_base__io_buffer source = wuffs_base__ptr_u8__reader((uint8_t*)file, size, true);
    wuffs_base__image_config config;
    if (!ReadConfig(&source, &config)) return 0;
    *width = wuffs_base__pixel_config__width(&config.pixcfg);
    *height = wuffs_base__pixel_config__height(&config.pixcfg);
    return 1;
}

int WuffsGifDecode(const uint8_t* file, size_t size, uint8_t* indexes, size_t indexesSize) {
    wuffs_base__io_buffer source = wuffs_base__ptr_u8__reader((uint8_t*)file, size, true);
    wuffs_base__image_config config;
    if (!ReadConfig(&source, &config)) return 0;
    const uint32_t width = wuffs_base__pixel_config__width(&config.pixcfg);
    const uint32_t height = wuffs_base__pixel_config__height(&config.pixcfg);
    /* The 64-bit product cannot overflow, while 65535 x 65535 would overflow 32 bits. The extra
       1024 bytes are the palette's room at the slice's end. */
    if ((uint64_t)width * height + 1024 > indexesSize) return 0;
    /* Replaces the decoder's reported pixel format with one byte per pixel, a palette index, so
       the buffer holds indexes rather than colours. */
    wuffs_base__pixel_config__set(&config.pixcfg, WUFFS_BASE__PIXEL_FORMAT__INDEXED__BGRA_BINARY,
                                  WUFFS_BASE__PIXEL_SUBSAMPLING__NONE, width, height);
    wuffs_base__pixel_buffer pixels;
    wuffs_base__status status = wuffs_base__pixel_buffer__set_from_slice(
        &pixels, &config.pixcfg, wuffs_base__make_slice_u8(indexes, indexesSize));
    if (!wuffs_base__status__is_ok(&status)) return 0;
    /* Decodes only the first frame, copying its pixels without blending; no work buffer or options
       are passed. */
    status = wuffs_gif__decoder__decode_frame(&Decoder, &pixels, &source,
                                              WUFFS_BASE__PIXEL_BLEND__SRC,
                                              wuffs_base__empty_slice_u8(), NULL);
    return wuffs_base__status__is_ok(&status);
}

/* Copies the rows of `rect` from one canvas to another of the same layout, or clears them. */
static void CopyRect(uint8_t* to, const uint8_t* from, uint32_t width, wuffs_base__rect_ie_u32 rect) {
    /* Offsets are in bytes, four per pixel. For width 100 and rect x 10..20, y 5..7, each row is
       400 bytes, 40 bytes are copied per row, and the first row starts at 5*400+40 = 2040. */
    const size_t row = 4 * (size_t)width;
    const size_t bytes = 4 * (size_t)(rect.max_excl_x - rect.min_incl_x);
    for (uint32_t y = rect.min_incl_y; y < rect.max_excl_y; ++y) {
        const size_t at = y * row + 4 * (size_t)rect.min_incl_x;
        if (from != NULL) {
            memcpy(to + at, from + at, bytes);
        } else {
            memset(to + at, 0, bytes);
        }
    }
}

int WuffsGifCompose(const uint8_t* file, size_t size, uint8_t* canvas, uint8_t* saved,
                    size_t canvasSize) {
    wuffs_base__io_buffer source = wuffs_base__ptr_u8__reader((uint8_t*)file, size, true);
    wuffs_base__image_config config;
    if (!ReadConfig(&source, &config)) return 0;
    const uint32_t width = wuffs_base__pixel_config__width(&config.pixcfg);
    const uint32_t height = wuffs_base__pixel_config__height(&config.pixcfg);
    /* Checked in 64 bits, so a huge header is refused instead of wrapping around. */
    if ((uint64_t)width * height * 4 > canvasSize) return 0;
    wuffs_base__pixel_config__set(&config.pixcfg, WUFFS_BASE__PIXEL_FORMAT__RGBA_NONPREMUL,
                                  WUFFS_BASE__PIXEL_SUBSAMPLING__NONE, width, height);
    wuffs_base__pixel_buffer pixels;
    wuffs_base__status status = wuffs_base__pixel_buffer__set_from_slice(
        &pixels, &config.pixcfg, wuffs_base__make_slice_u8(canvas, (size_t)width * height * 4));
    if (!wuffs_base__status__is_ok(&status)) return 0;
    /* Starts the canvas fully transparent, whatever the caller's buffer held. */
    memset(canvas, 0, (size_t)width * height * 4);
    /* Holds the previous frame's disposal and bounds. Starting at NONE means nothing is undone
       before the first frame. */
    wuffs_base__animation_disposal disposal = WUFFS_BASE__ANIMATION_DISPOSAL__NONE;
    wuffs_base__rect_ie_u32 rect = wuffs_base__utility__empty_rect_ie_u32();
    int frames = 0;
    for (;;) {
        wuffs_base__frame_config frame;
        status = wuffs_gif__decoder__decode_frame_config(&Decoder, &frame, &source);
        /* The end of the frames stops the loop normally. A file with no frames returns 0, the same
           value as an error. */
        if (status.repr == wuffs_base__note__end_of_data) break;
        if (!wuffs_base__status__is_ok(&status)) return 0;
        /* The previous frame's disposal is applied only now, just before the next frame is drawn,
           and only within that frame's rectangle: cleared to transparent, or restored from what
           was saved. */
        if (disposal == WUFFS_BASE__ANIMATION_DISPOSAL__RESTORE_BACKGROUND) {
            CopyRect(canvas, NULL, width, rect);
        } else if (disposal == WUFFS_BASE__ANIMATION_DISPOSAL__RESTORE_PREVIOUS) {
            CopyRect(canvas, saved, width, rect);
        }
        disposal = wuffs_base__frame_config__disposal(&frame);
        rect = wuffs_base__frame_config__bounds(&frame);
        /* Saves the area the new frame is about to cover, so that it can be restored once the
           frame has been shown. */
        if (disposal == WUFFS_BASE__ANIMATION_DISPOSAL__RESTORE_PREVIOUS) {
            CopyRect(saved, canvas, width, rect);
        }
        /* An overwriting frame replaces the pixels, transparent ones included. Otherwise its
           transparent pixels leave the canvas showing through. */
        const wuffs_base__pixel_blend blend = wuffs_base__frame_config__overwrite_instead_of_blend(&frame)
                                                  ? WUFFS_BASE__PIXEL_BLEND__SRC
                                                  : WUFFS_BASE__PIXEL_BLEND__SRC_OVER;
        status = wuffs_gif__decoder__decode_frame(&Decoder, &pixels, &source, blend,
                                                  wuffs_base__empty_slice_u8(), NULL);
        if (!wuffs_base__status__is_ok(&status)) return 0;
        ++frames;
    }
    return frames;
}
