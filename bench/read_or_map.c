/* What it costs to see every page of a file: read(2) into one buffer, or a
 * read-only mapping of the file a window at a time.  Run under perf stat,
 * after one read of the file has put it in the page cache:
 *
 *   perf stat -e task-clock bench/read_or_map read FILE 256
 *   perf stat -e task-clock bench/read_or_map map FILE 1024
 *   perf stat -e task-clock bench/read_or_map populate FILE 4096
 *
 * The last argument is the buffer or window in KiB.  One byte of every page
 * is summed, so that the mapped pages are really touched. */
#define _GNU_SOURCE
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

static unsigned long read_through(int fd, size_t size) {
  unsigned long sum = 0;
  char* buffer = malloc(size);
  if (!buffer) return 0;
  for (ssize_t n; (n = read(fd, buffer, size)) > 0;) {
    for (ssize_t i = 0; i < n; i += 4096) sum += (unsigned char)buffer[i];
  }
  free(buffer);
  return sum;
}

static unsigned long map_through(int fd, off_t length, size_t window, int flags) {
  unsigned long sum = 0;
  for (off_t at = 0; at < length; at += (off_t)window) {
    size_t n = length - at < (off_t)window ? (size_t)(length - at) : window;
    unsigned char* p = mmap(NULL, n, PROT_READ, MAP_PRIVATE | flags, fd, at);
    if (p == MAP_FAILED) {
      perror("mmap");
      exit(1);
    }
    for (size_t i = 0; i < n; i += 4096) sum += p[i];
    munmap(p, n);
  }
  return sum;
}

int main(int argc, char** argv) {
  if (argc != 4) {
    fprintf(stderr, "usage: read_or_map read|map|populate FILE KIB\n");
    return 2;
  }
  int fd = open(argv[2], O_RDONLY);
  struct stat st;
  if (fd < 0 || fstat(fd, &st) != 0) {
    perror(argv[2]);
    return 1;
  }
  size_t size = (size_t)strtoul(argv[3], NULL, 10) << 10;
  unsigned long sum;
  if (strcmp(argv[1], "read") == 0) {
    sum = read_through(fd, size);
  } else {
    sum = map_through(fd, st.st_size, size, strcmp(argv[1], "populate") == 0 ? MAP_POPULATE : 0);
  }
  printf("%lu\n", sum);
  return 0;
}
