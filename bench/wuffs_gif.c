/* Wuffs' GIF decoder behind two plain C functions, for the benchmark only. */
#define WUFFS_IMPLEMENTATION
#define WUFFS_CONFIG__MODULES
#define WUFFS_CONFIG__MODULE__BASE
#define WUFFS_CONFIG__MODULE__GIF
#define WUFFS_CONFIG__MODULE__LZW
#include "wuffs-v0.4.c"

#include "wuffs_gif.h"

/* The decoder holds its LZW tables: too large for the stack. */
static wuffs_gif__decoder Decoder;

static int ReadConfig(wuffs_base__io_buffer* source, wuffs_base__image_config* config) {
    wuffs_base__status status = wuffs_gif__decoder__initialize(
        &Decoder, sizeof Decoder, WUFFS_VERSION,
        WUFFS_INITIALIZE__LEAVE_INTERNAL_BUFFERS_UNINITIALIZED);
    if (!wuffs_base__status__is_ok(&status)) return 0;
    status = wuffs_gif__decoder__decode_image_config(&Decoder, config, source);
    return wuffs_base__status__is_ok(&status);
}

int WuffsGifSize(const uint8_t* file, size_t size, uint32_t* width, uint32_t* height) {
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
    if ((uint64_t)width * height + 1024 > indexesSize) return 0;
    wuffs_base__pixel_config__set(&config.pixcfg, WUFFS_BASE__PIXEL_FORMAT__INDEXED__BGRA_BINARY,
                                  WUFFS_BASE__PIXEL_SUBSAMPLING__NONE, width, height);
    wuffs_base__pixel_buffer pixels;
    wuffs_base__status status = wuffs_base__pixel_buffer__set_from_slice(
        &pixels, &config.pixcfg, wuffs_base__make_slice_u8(indexes, indexesSize));
    if (!wuffs_base__status__is_ok(&status)) return 0;
    status = wuffs_gif__decoder__decode_frame(&Decoder, &pixels, &source,
                                              WUFFS_BASE__PIXEL_BLEND__SRC,
                                              wuffs_base__empty_slice_u8(), NULL);
    return wuffs_base__status__is_ok(&status);
}
