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

/* The report for the first 512 bytes of the file (zero where the file is shorter). */
static char *put_report(char *out, const unsigned char *header) {
  static const char *const compression[] = {
      "No Compression", "Run Length ( 8 bits per pixel )", "Run Length ( 4 bits per pixel )"};
  out = put(out, "************* BitMaP Header **************" LINE_END);
  if (header[0] == 'B' && header[1] == 'M') {
    out = put(out, "File Type : BMP" LINE_END);
  }
  out = put(out, "File Size = ");
  out = put_number(out, field(header, 2, 4));
  out = put(out, " Bytes" LINE_END "Offset : ");
  out = put_number(out, field(header, 10, 4));
  out = put(out, LINE_END "******************************************" LINE_END
                          "*********** BitMaP Information ***********" LINE_END
                          "Byte In Header = ");
  out = put_number(out, field(header, 14, 4));
  out = put(out, " Bytes Currently" LINE_END "Width of Bitmap  = ");
  out = put_number(out, field(header, 18, 4));
  out = put(out, " Pixels" LINE_END "Height of Bitmap = ");
  out = put_number(out, field(header, 22, 4));
  out = put(out, " Pixels" LINE_END "Number of Colour Planes = ");
  out = put_number(out, field(header, 26, 2));
  out = put(out, LINE_END "Number of Bits Per Pixel = ");
  out = put_number(out, field(header, 28, 2));
  out = put(out, LINE_END "Type of Compression : ");
  unsigned code = header[30];
  out = put_number(out, (int32_t)code);
  out = put(out, " ==> ");
  if (code < 3) {
    out = put(out, compression[code]);
  }
  out = put(out, LINE_END "Size of Image = ");
  out = put_number(out, field(header, 34, 4));
  out = put(out, " Bytes" LINE_END "Horizontal Resolution = ");
  out = put_number(out, field(header, 38, 4));
  out = put(out, " Pixels/meter" LINE_END "Vertical Resolution   = ");
  out = put_number(out, field(header, 42, 4));
  out = put(out, " Pixels/meter" LINE_END "Colour Used By BitMaP = ");
  out = put_number(out, field(header, 46, 4));
  out = put(out, " Colour" LINE_END "******************************************" LINE_END);
  return out;
}

#endif
