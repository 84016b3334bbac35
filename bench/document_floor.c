/* The floor for the document: the same table XML as Tabelko's document
   (its word/document.xml, taken out of Tabelko's .docx by bench/floors.py),
   deflated at Tabelko's level (1) as the archive stores it, raw deflate and
   its CRC-32, 1 MiB in and out at a time.  Memory stays flat.

   Usage: document_floor DOCUMENT.xml OUTPUT */
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>
#include <zlib.h>

enum { kChunk = 1 << 20, kLevel = 1 };

static int WriteAll(int fd, const unsigned char* p, size_t n) {
  while (n > 0) {
    ssize_t w = write(fd, p, n);
    if (w <= 0) return 0;
    p += w;
    n -= (size_t)w;
  }
  return 1;
}

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: document_floor DOCUMENT.xml OUTPUT\n");
    return 2;
  }
  int in = open(argv[1], O_RDONLY);
  int out = open(argv[2], O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (in < 0 || out < 0) {
    perror("open");
    return 1;
  }
  static unsigned char input[kChunk], output[kChunk];
  z_stream z = {0};
  if (deflateInit2(&z, kLevel, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) return 1;
  uLong crc = crc32(0, NULL, 0);
  int flush = Z_NO_FLUSH;
  while (flush != Z_FINISH) {
    ssize_t n = read(in, input, kChunk);
    if (n < 0) {
      perror("read");
      return 1;
    }
    crc = crc32(crc, input, (uInt)n);
    flush = n == 0 ? Z_FINISH : Z_NO_FLUSH;
    z.next_in = input;
    z.avail_in = (uInt)n;
    do {
      z.next_out = output;
      z.avail_out = kChunk;
      if (deflate(&z, flush) == Z_STREAM_ERROR) return 1;
      if (!WriteAll(out, output, kChunk - z.avail_out)) {
        perror("write");
        return 1;
      }
    } while (z.avail_out == 0);
  }
  deflateEnd(&z);
  printf("%08lx\n", crc);
  return close(out) == 0 ? 0 : 1;
}
