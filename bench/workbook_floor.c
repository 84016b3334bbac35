/* The floor for the workbook: the same cells as Tabelko's workbook from an
   input of bench/gen_input.py --sections excel, written straight with
   libxlsxwriter in constant-memory mode, with no automation in between: the
   block's title in column A of its title row, each data line's fields from
   column B on, the header line filled, a field of two or more bytes that
   starts with "0" as text in a text ("@") cell, a plain number (sign,
   digits, one decimal point, at most 15 significant digits) as a number,
   anything else as a string.  bench/floors.py compares its cells with
   Tabelko's before any figure is taken.  Dates, times and percentages
   (--typed) are not its business.

   Usage: workbook_floor INPUT OUTPUT.xlsx */
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>
#include <xlsxwriter.h>

#include "floor_input.h"

enum { kHeaderFill = 0xFFCC99 }; /* colour 40 of the classic palette */

struct Sheet {
  lxw_worksheet* sheet;
  lxw_format *text, *header, *header_text;
  int in_settings, header_next;
  lxw_row_t row; /* the sheet row, counted from 1 as the driver counts */
  char title[256];
  char* scratch; /* a quoted field unquoted, then any field with its NUL */
  int failed;
};

/* A number as the spreadsheet reads one: sign, digits, one decimal point,
   every digit kept (at most 15 significant). */
static int PlainNumber(const char* p, size_t n) {
  size_t i = 0;
  if (n > 0 && (p[0] == '+' || p[0] == '-')) ++i;
  int digits = 0, significant = 0, point = 0, nonzero = 0, zeros = 0;
  for (; i < n; ++i) {
    char c = p[i];
    if (c >= '0' && c <= '9') {
      ++digits;
      if (c != '0') {
        nonzero = 1;
        significant += zeros + 1;
        zeros = 0;
      } else if (nonzero) {
        if (point) ++zeros;
        else ++significant;
      }
    } else if (c == '.' && !point) {
      point = 1;
    } else {
      return 0;
    }
  }
  return digits > 0 && significant <= 15;
}

static void Check(struct Sheet* s, lxw_error result) {
  if (result != LXW_NO_ERROR) s->failed = 1;
}

static void Line(void* context, const char* p, size_t n) {
  struct Sheet* s = context;
  if (n == 0) return;
  if (n == 7 && memcmp(p, "[EXCEL]", 7) == 0) {
    s->in_settings = 1;
    return;
  }
  if (n == 6 && memcmp(p, "[DATA]", 6) == 0) {
    s->row += 2;
    Check(s, worksheet_write_string(s->sheet, s->row - 1, 0, s->title, NULL));
    s->in_settings = 0;
    s->header_next = 1;
    return;
  }
  if (s->in_settings) {
    if (n > 11 && memcmp(p, "TITLE_NAME=", 11) == 0 && n - 11 < sizeof s->title) {
      memcpy(s->title, p + 11, n - 11);
      s->title[n - 11] = 0;
    }
    return;
  }
  s->row += 1;
  const char* end = TextEnd(p, n);
  const char* field;
  size_t size;
  lxw_col_t column = 0;
  while (NextField(&p, end, s->scratch, &field, &size)) {
    ++column;
    int text = size >= 2 && field[0] == '0';
    lxw_format* format = text ? (s->header_next ? s->header_text : s->text) : (s->header_next ? s->header : NULL);
    memmove(s->scratch, field, size);
    s->scratch[size] = 0;
    if (!text && PlainNumber(s->scratch, size)) {
      Check(s, worksheet_write_number(s->sheet, s->row - 1, column, strtod(s->scratch, NULL), format));
    } else {
      Check(s, worksheet_write_string(s->sheet, s->row - 1, column, s->scratch, format));
    }
  }
  s->header_next = 0;
}

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: workbook_floor INPUT OUTPUT.xlsx\n");
    return 2;
  }
  int in = open(argv[1], O_RDONLY);
  if (in < 0) {
    perror("open");
    return 1;
  }
  lxw_workbook_options options = {.constant_memory = LXW_TRUE};
  lxw_workbook* book = workbook_new_opt(argv[2], &options);
  if (!book) return 1;
  struct Sheet s = {0};
  s.sheet = workbook_add_worksheet(book, NULL);
  s.text = workbook_add_format(book);
  format_set_num_format(s.text, "@");
  s.header = workbook_add_format(book);
  format_set_pattern(s.header, LXW_PATTERN_SOLID);
  format_set_bg_color(s.header, kHeaderFill);
  s.header_text = workbook_add_format(book);
  format_set_num_format(s.header_text, "@");
  format_set_pattern(s.header_text, LXW_PATTERN_SOLID);
  format_set_bg_color(s.header_text, kHeaderFill);
  const char* name;
  size_t size = BaseName(argv[1], &name);
  memcpy(s.title, name, size < sizeof s.title ? size : sizeof s.title - 1);
  if (!ForEachLine(in, Line, &s, &s.scratch)) {
    perror("read");
    return 1;
  }
  return workbook_close(book) == LXW_NO_ERROR && !s.failed ? 0 : 1;
}
