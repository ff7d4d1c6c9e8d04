#pragma once

/* The interface between the program and its image plug-ins: shared objects
 * named "*.spi" that export these C functions. A plug-in includes this
 * header and nothing else of the program.
 *
 * Text is UTF-8 and zero-terminated. Every function answers 0 on success,
 * except GetPluginInfo (the length written) and IsSupported (not 0 when the
 * plug-in reads the file).
 *
 * Handles that GetPicture and GetPreview return (and PictureInfo.hInfo) are
 * blocks the plug-in allocates with malloc(); the program checks their sizes
 * with malloc_usable_size() and frees them with free(). */

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Packed as the plug-in format lays it out. */
#pragma pack(push, 1)
typedef struct SPIPictureInfo {
  int32_t left, top;
  int32_t width, height;
  uint16_t x_density, y_density;
  int16_t colorDepth;
  void *hInfo; /* text information (malloc block) or NULL */
} SPIPictureInfo;
#pragma pack(pop)

/* The bitmap header at the start of the picture-information block, followed
 * by its colour table (4 bytes per colour: blue, green, red, 0). */
#pragma pack(push, 2)
typedef struct SPIBitmapInfoHeader {
  uint32_t biSize; /* 40 */
  int32_t biWidth;
  int32_t biHeight; /* positive: bottom-up rows; negative: top-down */
  uint16_t biPlanes;
  uint16_t biBitCount;    /* 1, 4, 8, 16, 24 or 32 */
  uint32_t biCompression; /* 0: uncompressed */
  uint32_t biSizeImage;
  int32_t biXPelsPerMeter;
  int32_t biYPelsPerMeter;
  uint32_t biClrUsed;
  uint32_t biClrImportant;
} SPIBitmapInfoHeader;
#pragma pack(pop)

/* Progress of a decode: answer 0 to go on, 1 to stop. lData is the value the
 * program passed to GetPicture or GetPreview. */
typedef int32_t (*SPIProgressCallback)(int32_t done, int32_t total, intptr_t lData);

/* Information number infoNo into buf (at most bufLen bytes): 0 the API
 * version ("00IN" for pictures), 1 the plug-in's name, 2n + 2 a filter
 * ("*.pic;*.pi") and 2n + 3 its description. 0 when there is no such entry. */
typedef int32_t (*SPIGetPluginInfo)(int32_t infoNo, char *buf, int32_t bufLen);

/* head points to at least 2 KiB of the file from the tried offset on. */
typedef int32_t (*SPIIsSupported)(const char *fileName, const void *head);

/* flag 0: buf is a file name and len the offset in the file.
 * flag 1: buf points to the data in memory and len is its length. */
typedef int32_t (*SPIGetPictureInfo)(const char *buf, int32_t len, uint32_t flag,
                                     SPIPictureInfo *info);

/* buf, len and flag as for GetPictureInfo. On success *hBInfo holds the
 * bitmap header with its colour table and *hBm the pixel rows (each padded
 * to 4 bytes). */
typedef int32_t (*SPIGetPicture)(const char *buf, int32_t len, uint32_t flag, void **hBInfo,
                                 void **hBm, SPIProgressCallback progress, intptr_t lData);
typedef SPIGetPicture SPIGetPreview;

#ifdef __cplusplus
}
#endif
