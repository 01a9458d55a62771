// SPDX-License-Identifier: MIT
/* The least a program can do to put bmphead's final screen on the terminal: open /dev/tty,
 * clear it, place the title where bmphead's title column rule puts it, and write the title,
 * the empty row and the 17 report lines with CR LF, all with one call, and end. No modes, no
 * key wait, no cleaning of the name. Built as the tool is linked, it is the floor the
 * terminal-path benchmark measures bmphead against. */
#include <fcntl.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <unistd.h>

#define LINE_END "\r\n"
#include "report_text.h"

/* The column bmphead gives the title: from an assumed width of 80, halved, less 7, in 16-bit
 * and then 8-bit arithmetic, so that long names wrap around. */
static unsigned title_column(size_t length) {
  unsigned width = (80U - (unsigned)length) & 0xFFFFU;
  return ((width >> 1U) - 7U) & 0xFFU;
}

int main(int argc, char **argv) {
  static unsigned char header[512];
  int tty = open("/dev/tty", O_RDWR | O_NOCTTY);
  if (tty < 0) {
    return 1;
  }
  struct winsize size = {0};
  if (ioctl(tty, TIOCGWINSZ, &size) != 0 || size.ws_col == 0 || size.ws_row == 0) {
    size.ws_col = 80;
    size.ws_row = 25;
  }
  size_t length = argc < 2 ? 0 : strlen(argv[1]);
  char *text = malloc(length + REPORT_TEXT_SIZE + 64);
  if (text == NULL) {
    return 1;
  }
  char *out = put(text, "\x1b[H\x1b[2J");
  if (argc >= 2) {
    int fd = open(argv[1], O_RDONLY);
    if (fd < 0) {
      out = put(out, "The File Doesn't Valid" LINE_END);
    } else {
      unsigned column = title_column(length);
      /* A placement outside the window leaves the cursor at the top-left, as in bmphead. */
      if (column >= 1 && column <= size.ws_col && size.ws_row >= 2) {
        out = put(out, "\x1b[2;");
        out = put_number(out, (int32_t)column);
        *out++ = 'H';
      }
      out = put(out, "BitMaP File : \"");
      memcpy(out, argv[1], length);
      out = put(out + length, "\"" LINE_END LINE_END);
      if (read(fd, header, sizeof header) < 0) {
        return 1;
      }
      out = put_report(out, header);
      close(fd);
    }
  }
  if (write(tty, text, (size_t)(out - text)) < 0) {
    return 1;
  }
  return 0;
}
