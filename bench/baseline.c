// SPDX-License-Identifier: MIT
/* The least a program can do for bmphead's job with no terminal: open the file, read its first
 * 512 bytes, format the 17 lines of the header report and write them with one call. No checks
 * beyond what the job needs. Built static, it is the floor the benchmark measures bmphead's
 * run without a terminal against. */
#include <fcntl.h>
#include <unistd.h>

#define LINE_END "\n"
#include "report_text.h"

int main(int argc, char **argv) {
  static unsigned char header[512];
  static char text[REPORT_TEXT_SIZE];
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
  char *out = put_report(text, header);
  /* Standard error, where bmphead puts its screen when it has no terminal. */
  if (write(STDERR_FILENO, text, (size_t)(out - text)) < 0) {
    return 1;
  }
  close(fd);
  return 0;
}
