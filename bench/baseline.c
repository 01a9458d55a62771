// SPDX-License-Identifier: MIT
/* The least a program can do for bmphead's job: open the file, read its first 512 bytes,
 * format the 17 lines of the header report and write them with one call. No terminal, no
 * checks beyond what the job needs. Built static, it is the floor the benchmark measures
 * bmphead against. */
#include <fcntl.h>
#include <stddef.h>
#include <stdint.h>
#include <string.h>
#include <unistd.h>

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

int main(int argc, char **argv) {
  static unsigned char header[512];
  static char text[1024];
  static const char *const compression[] = {
      "No Compression", "Run Length ( 8 bits per pixel )", "Run Length ( 4 bits per pixel )"};
  if (argc < 2) {
    return 0;
  }
  int fd = open(argv[1], O_RDONLY);
  if (fd < 0) {
    return 0;
  }
  if (read(fd, header, sizeof header) < 0) {
    return 1;
  }

  char *out = text;
  out = put(out, "************* BitMaP Header **************\n");
  if (header[0] == 'B' && header[1] == 'M') {
    out = put(out, "File Type : BMP\n");
  }
  out = put(out, "File Size = ");
  out = put_number(out, field(header, 2, 4));
  out = put(out, " Bytes\nOffset : ");
  out = put_number(out, field(header, 10, 4));
  out = put(out, "\n******************************************\n"
                 "*********** BitMaP Information ***********\n"
                 "Byte In Header = ");
  out = put_number(out, field(header, 14, 4));
  out = put(out, " Bytes Currently\nWidth of Bitmap  = ");
  out = put_number(out, field(header, 18, 4));
  out = put(out, " Pixels\nHeight of Bitmap = ");
  out = put_number(out, field(header, 22, 4));
  out = put(out, " Pixels\nNumber of Colour Planes = ");
  out = put_number(out, field(header, 26, 2));
  out = put(out, "\nNumber of Bits Per Pixel = ");
  out = put_number(out, field(header, 28, 2));
  out = put(out, "\nType of Compression : ");
  unsigned code = header[30];
  out = put_number(out, (int32_t)code);
  out = put(out, " ==> ");
  if (code < 3) {
    out = put(out, compression[code]);
  }
  out = put(out, "\nSize of Image = ");
  out = put_number(out, field(header, 34, 4));
  out = put(out, " Bytes\nHorizontal Resolution = ");
  out = put_number(out, field(header, 38, 4));
  out = put(out, " Pixels/meter\nVertical Resolution   = ");
  out = put_number(out, field(header, 42, 4));
  out = put(out, " Pixels/meter\nColour Used By BitMaP = ");
  out = put_number(out, field(header, 46, 4));
  out = put(out, " Colour\n******************************************\n");

  /* Standard error, where bmphead puts its screen when it has no terminal. */
  if (write(STDERR_FILENO, text, (size_t)(out - text)) < 0) {
    return 1;
  }
  close(fd);
  return 0;
}
