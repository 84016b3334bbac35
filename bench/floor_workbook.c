/* The floor for a workbook: the cells Tabelko writes for an [EXCEL] input
   of bench/gen_input.py (default settings: the title in A2, the header
   line filled with palette colour 40, "@" on fields with a leading zero,
   numbers as numbers), written straight with libxlsxwriter in
   constant-memory mode; no automation, no checks.  Its sheet XML is
   Tabelko's byte for byte (bench/office_floors.sh checks that).
   Usage: floor_workbook INPUT OUTPUT.xlsx */
#include <stdlib.h>
#include <xlsxwriter.h>

#include "office_floor_input.h"

/* A number as the spreadsheet server reads one, for the generator's
   fields: a sign, digits, at most one decimal point, 15 digits at most. */
static int IsNumber(const char* s, size_t n) {
  size_t i = 0, digits = 0;
  int point = 0;
  if (i < n && (s[i] == '-' || s[i] == '+')) ++i;
  for (; i < n; ++i) {
    if (s[i] >= '0' && s[i] <= '9') {
      ++digits;
    } else if (s[i] == '.' && !point) {
      point = 1;
    } else {
      return 0;
    }
  }
  return digits > 0 && digits <= 15;
}

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: floor_workbook INPUT OUTPUT.xlsx\n");
    return 2;
  }
  struct FloorInput in;
  if (FloorOpen(&in, argv[1]) != 0) return 1;
  lxw_workbook_options options = {.constant_memory = LXW_TRUE};
  lxw_workbook* book = workbook_new_opt(argv[2], &options);
  lxw_worksheet* sheet = book ? workbook_add_worksheet(book, NULL) : NULL;
  if (!sheet) return 1;
  /* Made when first used, as the server makes them: [text][header]. */
  lxw_format* formats[2][2] = {{NULL, NULL}, {NULL, NULL}};
  lxw_row_t row = 1;
  int header = 1;
  int titled = 0;
  while (FloorNextRow(&in)) {
    if (!titled) {
      worksheet_write_string(sheet, row, 0, in.title, NULL);
      titled = 1;
    }
    ++row;
    for (int k = 0; k < in.count; ++k) {
      const char* field = in.fields[k];
      size_t n = in.lengths[k];
      int text = n >= 2 && field[0] == '0';
      lxw_format* format = formats[text][header];
      if ((text || header) && !format) {
        format = formats[text][header] = workbook_add_format(book);
        if (header) {
          format_set_pattern(format, LXW_PATTERN_SOLID);
          format_set_bg_color(format, 0xFFCC99);
        }
        if (text) format_set_num_format(format, "@");
      }
      lxw_col_t column = (lxw_col_t)(k + 1);
      if (!text && IsNumber(field, n)) {
        worksheet_write_number(sheet, row, column, strtod(field, NULL), format);
      } else if (n > 0) {
        worksheet_write_string(sheet, row, column, field, format);
      } else if (format) {
        worksheet_write_blank(sheet, row, column, format);
      }
    }
    header = 0;
  }
  return workbook_close(book) == LXW_NO_ERROR ? 0 : 1;
}
