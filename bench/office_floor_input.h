/* What the floor programs share: reading an input of bench/gen_input.py
   (one section, its title, one block) with one 1 MiB buffer and cutting
   each data line into its fields, as little work as that takes.  Only the
   generator's layout is understood: lines end with CR LF, fields are plain
   or quoted with "" for a quote, and hold no blanks outside quotes. */
#ifndef TABELKO_BENCH_OFFICE_FLOOR_INPUT_H
#define TABELKO_BENCH_OFFICE_FLOOR_INPUT_H

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

enum { kFloorMaxFields = 64, kFloorBuffer = 1 << 20 };

struct FloorInput {
  int fd;
  char* buffer; /* kFloorBuffer bytes and one more for a NUL */
  size_t start, end;
  int in_data;    /* past the block's [DATA] line */
  char title[256];
  char* fields[kFloorMaxFields];
  size_t lengths[kFloorMaxFields];
  int count;
  char scratch[4096]; /* unquoted fields of the line */
};

static inline int FloorOpen(struct FloorInput* in, const char* path) {
  memset(in, 0, sizeof *in);
  in->fd = open(path, O_RDONLY | O_CLOEXEC);
  in->buffer = (char*)malloc(kFloorBuffer + 1);
  return in->fd >= 0 && in->buffer ? 0 : -1;
}

/* The next line without its CR LF, NUL-terminated in the buffer; NULL at the end. */
static inline char* FloorLine(struct FloorInput* in, size_t* length) {
  for (;;) {
    char* at = in->buffer + in->start;
    char* lf = (char*)memchr(at, '\n', in->end - in->start);
    if (lf) {
      size_t n = (size_t)(lf - at);
      if (n > 0 && at[n - 1] == '\r') --n;
      at[n] = '\0';
      in->start = (size_t)(lf - in->buffer) + 1;
      *length = n;
      return at;
    }
    size_t rest = in->end - in->start;
    if (rest == kFloorBuffer) return NULL; /* a line longer than the buffer */
    memmove(in->buffer, at, rest);
    in->start = 0;
    in->end = rest;
    ssize_t got = read(in->fd, in->buffer + rest, kFloorBuffer - rest);
    if (got <= 0) return NULL;
    in->end += (size_t)got;
  }
}

/* Cuts |line| into in->fields (NUL-terminated: plain fields in the line,
   quoted ones in the scratch buffer). */
static inline void FloorSplit(struct FloorInput* in, char* line, size_t length) {
  char* p = line;
  char* end = line + length;
  char* out = in->scratch;
  in->count = 0;
  while (p <= end && in->count < kFloorMaxFields) {
    if (*p == '"') {
      char* field = out;
      ++p;
      while (p < end) {
        if (*p == '"' && p[1] == '"') {
          *out++ = '"';
          p += 2;
        } else if (*p == '"') {
          ++p;
          break;
        } else {
          *out++ = *p++;
        }
      }
      in->lengths[in->count] = (size_t)(out - field);
      *out++ = '\0';
      in->fields[in->count++] = field;
      ++p; /* the comma */
    } else {
      char* comma = (char*)memchr(p, ',', (size_t)(end - p));
      char* stop = comma ? comma : end;
      *stop = '\0';
      in->lengths[in->count] = (size_t)(stop - p);
      in->fields[in->count++] = p;
      p = stop + 1;
    }
  }
}

/* The next data line cut into fields; 0 at the end of the input.  The
   section's title is in in->title once the block has begun. */
static inline int FloorNextRow(struct FloorInput* in) {
  size_t length;
  char* line;
  while ((line = FloorLine(in, &length)) != NULL) {
    if (in->in_data) {
      FloorSplit(in, line, length);
      return 1;
    }
    if (strncmp(line, "TITLE_NAME=", 11) == 0) snprintf(in->title, sizeof in->title, "%s", line + 11);
    if (strcmp(line, "[DATA]") == 0) in->in_data = 1;
  }
  return 0;
}

#endif
