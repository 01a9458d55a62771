/* SPDX-License-Identifier: MIT */
/* The 17 lines of bmphead's header report, formatted the least costly way, for the benchmark's
 * reference programs. The includer defines LINE_END ("\n" for standard error, "\r\n" for a
 * terminal) before including this file; the line ends are part of the string literals, so
 * they cost nothing at run time. */
#ifndef BMPHEAD_BENCH_REPORT_TEXT_H
#define BMPHEAD_BENCH_REPORT_TEXT_H

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#ifndef LINE_END
#error "define LINE_END before including report_text.h"
#endif

/* Room for the report with every field at its longest. */
#define REPORT_TEXT_SIZE 1024

static char *put(char *out, const char *text) {
  size_t size = strlen(text);
  memcpy(out, text, size);
  return out + size;
}

static char *put_number(char *out, int32_t value) {
  char digits[11];
  int count = 0;
  /* Unsigned, so that -2147483648 needs no special case. */
  uint32_t magnitude = value < 0 ? 0U - (uint32_t)value : (uint32_t)value;
  if (value < 0) {
    *out++ = '-';
  }
  do {
    digits[count++] = (char)('0' + magnitude % 10U);
    magnitude /= 10U;
  } while (magnitude != 0U);
  while (count > 0) {
    *out++ = digits[--count];
  }
  return out;
}

static int32_t field(const unsigned char *header, size_t offset, size_t width) {
  uint32_t value = 0;
  for (size_t i = width; i > 0; --i) {
    value = (value << 8U) | header[offset + i - 1];
  }
  return (int32_t)value;
}

/* A decimal field and the text before it. */
struct report_field {
  const char *before;
  unsigned char offset;
  unsigned char width;
};

static char *put_fields(char *out, const unsigned char *header, const struct report_field *fields,
                        size_t count) {
  for (size_t i = 0; i < count; ++i) {
    out = put(out, fields[i].before);
    out = put_number(out, field(header, fields[i].offset, fields[i].width));
  }
  return out;
}

/* The report for the first 512 bytes of the file (zero where the file is shorter). */
static char *put_report(char *out, const unsigned char *header) {
  static const char *const compression[] = {
      "No Compression", "Run Length ( 8 bits per pixel )", "Run Length ( 4 bits per pixel )"};
  static const struct report_field before_compression[] = {
      {"File Size = ", 2, 4},
      {" Bytes" LINE_END "Offset : ", 10, 4},
      {LINE_END "******************************************" LINE_END
                "*********** BitMaP Information ***********" LINE_END "Byte In Header = ",
       14, 4},
      {" Bytes Currently" LINE_END "Width of Bitmap  = ", 18, 4},
      {" Pixels" LINE_END "Height of Bitmap = ", 22, 4},
      {" Pixels" LINE_END "Number of Colour Planes = ", 26, 2},
      {LINE_END "Number of Bits Per Pixel = ", 28, 2},
  };
  static const struct report_field after_compression[] = {
      {LINE_END "Size of Image = ", 34, 4},
      {" Bytes" LINE_END "Horizontal Resolution = ", 38, 4},
      {" Pixels/meter" LINE_END "Vertical Resolution   = ", 42, 4},
      {" Pixels/meter" LINE_END "Colour Used By BitMaP = ", 46, 4},
  };
  out = put(out, "************* BitMaP Header **************" LINE_END);
  if (header[0] == 'B' && header[1] == 'M') {
    out = put(out, "File Type : BMP" LINE_END);
  }
  out = put_fields(out, header, before_compression,
                   sizeof before_compression / sizeof before_compression[0]);
  out = put(out, LINE_END "Type of Compression : ");
  unsigned code = header[30];
  out = put_number(out, (int32_t)code);
  out = put(out, " ==> ");
  if (code < 3) {
    out = put(out, compression[code]);
  }
  out = put_fields(out, header, after_compression,
                   sizeof after_compression / sizeof after_compression[0]);
  out = put(out, " Colour" LINE_END "******************************************" LINE_END);
  return out;
}

#endif
