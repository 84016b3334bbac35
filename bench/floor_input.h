/* What the same-cells floors share: the input read in 1 MiB pieces and cut
   into lines (one search per line, for LF; a CR before it is dropped), and
   the comma-text rule over a line.  Enough for the inputs of
   bench/gen_input.py (UTF-8 or ASCII, CR LF line ends), nothing more. */
#ifndef TABELKO_BENCH_FLOOR_INPUT_H
#define TABELKO_BENCH_FLOOR_INPUT_H

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

enum { kFloorChunk = 1 << 20 };

typedef void (*FloorLine)(void* context, const char* p, size_t n);

/* Calls |line| for every line of |fd|; |scratch| gets room for the longest
   line (for fields that must be unquoted).  0 when a read failed. */
static int ForEachLine(int fd, FloorLine line, void* context, char** scratch) {
  size_t cap = 2 * (size_t)kFloorChunk, held = 0;
  char* buffer = malloc(cap);
  *scratch = malloc(cap);
  if (!buffer || !*scratch) return 0;
  for (;;) {
    if (cap - held < kFloorChunk) {
      cap *= 2;
      buffer = realloc(buffer, cap);
      *scratch = realloc(*scratch, cap);
      if (!buffer || !*scratch) return 0;
    }
    ssize_t n = read(fd, buffer + held, kFloorChunk);
    if (n < 0) return 0;
    held += (size_t)n;
    const char* p = buffer;
    const char* end = buffer + held;
    for (;;) {
      const char* lf = memchr(p, '\n', (size_t)(end - p));
      if (!lf) break;
      line(context, p, (size_t)((lf > p && lf[-1] == '\r' ? lf - 1 : lf) - p));
      p = lf + 1;
    }
    held = (size_t)(end - p);
    if (n == 0) {
      if (held > 0) line(context, p, held - (p[held - 1] == '\r'));
      free(buffer);
      return 1;
    }
    memmove(buffer, p, held);
  }
}

static int FloorBlank(unsigned char c) { return c <= 0x20; }

/* The next field of the text [*p, end) by the comma-text rule into |field|
   and |size| (into |scratch| for a quoted field holding ""); 0 after the
   last.  Start with *p at the text's first byte and *end before any NUL. */
static int NextField(const char** p, const char* end, char* scratch, const char** field, size_t* size) {
  const char* at = *p;
  while (at < end && FloorBlank((unsigned char)*at)) ++at;
  if (at >= end) return 0;
  if (*at == '"') {
    const char* start = ++at;
    size_t n = 0;
    int copied = 0;
    for (;;) {
      const char* q = memchr(at, '"', (size_t)(end - at));
      const char* stop = q ? q : end;
      int pair = q && q + 1 < end && q[1] == '"';
      if (pair && !copied) {
        n = (size_t)(q - start);
        memcpy(scratch, start, n);
        copied = 1;
      } else if (copied) {
        memcpy(scratch + n, at, (size_t)(stop - at));
        n += (size_t)(stop - at);
      } else {
        n = (size_t)(stop - start);
      }
      if (!pair) {
        at = q ? q + 1 : end;
        break;
      }
      scratch[n++] = '"';
      at = q + 2;
    }
    *field = copied ? scratch : start;
    *size = n;
  } else {
    const char* start = at;
    while (at < end && *at != ',' && !FloorBlank((unsigned char)*at)) ++at;
    *field = start;
    *size = (size_t)(at - start);
  }
  while (at < end && FloorBlank((unsigned char)*at)) ++at;
  if (at < end && *at == ',') ++at;
  *p = at;
  return 1;
}

/* The text of a data line: up to its first NUL. */
static const char* TextEnd(const char* p, size_t n) {
  const char* nul = memchr(p, 0, n);
  return nul ? nul : p + n;
}

/* The input's file name without folder and extension: the default title. */
static size_t BaseName(const char* path, const char** name) {
  const char* slash = strrchr(path, '/');
  *name = slash ? slash + 1 : path;
  const char* dot = strrchr(*name, '.');
  return dot ? (size_t)(dot - *name) : strlen(*name);
}

#endif
