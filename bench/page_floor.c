/* The floor for the page: a bare C program that writes, byte for byte, the
   page Tabelko writes from an input of bench/gen_input.py (UTF-8 without a
   BOM, so a page that declares its character set; [HTML] sections,
   TITLE_NAME settings, [DATA] blocks), doing only the work no page writer
   can avoid: 1 MiB reads, one search per line for its
   end, the comma-text rule over the line, the number test of each field,
   and the cells copied from the read buffer into a 1 MiB output buffer
   handed to write(2).  Other settings, other code pages and other layouts
   are not its business: bench/floors.py checks its page against Tabelko's
   with cmp before any figure is taken.

   With --synced the page is also flushed to the disk before it is closed,
   as a page must be before it may replace an older one: the work the kernel
   then does to write it back is counted in the run's CPU time, as it is in
   Tabelko's.

   Usage: page_floor [--synced] INPUT OUTPUT */
#include <fcntl.h>
#include <limits.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "floor_input.h"

enum { kOut = 1 << 20 };

static char out[kOut];
static size_t used;
static int out_fd;

static void Drain(void) {
  size_t at = 0;
  while (at < used) {
    ssize_t n = write(out_fd, out + at, used - at);
    if (n <= 0) {
      perror("write");
      exit(1);
    }
    at += (size_t)n;
  }
  used = 0;
}

static void PutLong(const char* p, size_t n);

static inline void Put(const char* p, size_t n) {
  if (used + n > kOut) Drain();
  if (n <= kOut) {
    memcpy(out + used, p, n);
    used += n;
    return;
  }
  PutLong(p, n);
}

/* Longer than the buffer: straight to the file. */
static void PutLong(const char* p, size_t n) {
  for (size_t at = 0; at < n;) {
    ssize_t w = write(out_fd, p + at, n - at);
    if (w <= 0) {
      perror("write");
      exit(1);
    }
    at += (size_t)w;
  }
}

#define PUT_LITERAL(s) Put(s, sizeof(s) - 1)

static int HexDigit(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

/* The integer-text rule: spaces, then a hexadecimal prefix and digits, or a
   sign and decimal digits, within 32 bits; 1 and the value when it holds. */
static int IntegerText(const char* p, size_t n, int64_t* value) {
  while (n > 0 && *p == ' ') ++p, --n;
  if (n == 0) return 0;
  size_t skip = 0;
  if (*p == '$' || *p == 'x' || *p == 'X') skip = 1;
  else if (n >= 2 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) skip = 2;
  if (skip) {
    if (n == skip) return 0;
    uint64_t v = 0;
    for (size_t i = skip; i < n; ++i) {
      int d = HexDigit((unsigned char)p[i]);
      if (d < 0) return 0;
      v = v * 16 + (uint64_t)d;
      if (v > 0xFFFFFFFFu) return 0;
    }
    *value = (int32_t)(uint32_t)v;
    return 1;
  }
  int negative = 0;
  if (*p == '+' || *p == '-') negative = *p == '-', ++p, --n;
  if (n == 0) return 0;
  uint64_t limit = negative ? 2147483648u : 2147483647u, v = 0;
  for (size_t i = 0; i < n; ++i) {
    unsigned d = (unsigned char)p[i] - '0';
    if (d > 9) return 0;
    v = v * 10 + d;
    if (v > limit) return 0;
  }
  *value = negative ? -(int64_t)v : (int64_t)v;
  return 1;
}

static int IsNumber(const char* p, size_t n) {
  if (n == 1) return p[0] >= '0' && p[0] <= '9';
  if (n < 2) return 0;
  /* Only these can start an integer text other than 0. */
  unsigned char c = (unsigned char)p[0];
  if (!((c >= '1' && c <= '9') || c == ' ' || c == '+' || c == '-' || c == '$' || c == 'x' || c == 'X')) return 0;
  int64_t v;
  return IntegerText(p, n, &v) && v != 0;
}

static void Cell(const char* p, size_t n) {
  if (IsNumber(p, n)) PUT_LITERAL("<TD ALIGN=\"RIGHT\">");
  else PUT_LITERAL("<TD>");
  Put(p, n);
  PUT_LITERAL("</TD>");
}

/* One data line: a row of cells. */
static void Row(const char* p, size_t n, int header, char* scratch) {
  if (header) PUT_LITERAL("  <TR BGCOLOR=#F0A050>");
  else PUT_LITERAL("  <TR>");
  const char* end = TextEnd(p, n);
  const char* field;
  size_t size;
  while (NextField(&p, end, scratch, &field, &size)) Cell(field, size);
  PUT_LITERAL("</TR>\r\n");
}

struct Page {
  int in_settings, header_next, table_open;
  char title[256];
  size_t title_size;
  char* scratch;
};

static void Line(void* context, const char* p, size_t n) {
  struct Page* page = context;
  if (n == 0) return;
  if (n == 6 && memcmp(p, "[HTML]", 6) == 0) {
    page->in_settings = 1;
    return;
  }
  if (n == 6 && memcmp(p, "[DATA]", 6) == 0) {
    if (page->table_open) PUT_LITERAL("</TABLE>\r\n<BR>\r\n");
    Put(page->title, page->title_size);
    PUT_LITERAL("\r\n<TABLE BORDER=\"1\">\r\n");
    page->table_open = 1;
    page->in_settings = 0;
    page->header_next = 1;
    return;
  }
  if (page->in_settings) {
    if (n > 11 && memcmp(p, "TITLE_NAME=", 11) == 0 && n - 11 < sizeof page->title) {
      memcpy(page->title, p + 11, n - 11);
      page->title_size = n - 11;
    }
    return;
  }
  Row(p, n, page->header_next, page->scratch);
  page->header_next = 0;
}

int main(int argc, char** argv) {
  int synced = argc == 4 && strcmp(argv[1], "--synced") == 0;
  if (argc != 3 + synced) {
    fprintf(stderr, "usage: page_floor [--synced] INPUT OUTPUT\n");
    return 2;
  }
  argv += synced;
  int in = open(argv[1], O_RDONLY);
  out_fd = open(argv[2], O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (in < 0 || out_fd < 0) {
    perror("open");
    return 1;
  }
  struct Page page = {0};
  const char* name;
  page.title_size = BaseName(argv[1], &name);
  memcpy(page.title, name, page.title_size);
  PUT_LITERAL("<meta charset=\"UTF-8\">\r\n<TITLE>");
  Put(page.title, page.title_size);
  PUT_LITERAL("</TITLE>\r\n<BODY><CENTER>\r\n");
  if (!ForEachLine(in, Line, &page, &page.scratch)) {
    perror("read");
    return 1;
  }
  if (page.table_open) PUT_LITERAL("</TABLE>\r\n</CENTER></BODY>\r\n");
  Drain();
  if (synced && fsync(out_fd) != 0) {
    perror("fsync");
    return 1;
  }
  return close(out_fd) == 0 ? 0 : 1;
}
