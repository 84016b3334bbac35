/* The floor for the spreadsheet server: the same cells written straight
   with libxlsxwriter in constant-memory mode, no automation in between.
   Usage: office_floor LINES OUTPUT.xlsx */
#include <stdlib.h>
#include <xlsxwriter.h>

#include "office_bench_data.h"

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  long lines = atol(argv[1]);
  /* In this mode a row is flushed once a later one begins, so cells must come in rising row order:
     the title first, then the lines. */
  lxw_workbook_options options = {.constant_memory = LXW_TRUE};
  lxw_workbook* book = workbook_new_opt(argv[2], &options);
  lxw_worksheet* sheet = workbook_add_worksheet(book, NULL);
  lxw_format* text = workbook_add_format(book);
  format_set_num_format(text, "@");
  lxw_format* header = workbook_add_format(book);
  format_set_pattern(header, LXW_PATTERN_SOLID);
  format_set_bg_color(header, 0xFFCC99);
  /* A cell takes one format, so a code in the header line needs text and fill combined in a third. */
  lxw_format* header_text = workbook_add_format(book);
  format_set_num_format(header_text, "@");
  format_set_pattern(header_text, LXW_PATTERN_SOLID);
  format_set_bg_color(header_text, 0xFFCC99);

  worksheet_write_string(sheet, 1, 0, "bench", NULL);
  char field[32];
  for (long n = 0; n < lines; ++n) {
    lxw_row_t row = (lxw_row_t)(n + 2);
    for (int k = 0; k < kBenchFields; ++k) {
      int kind = BenchField(n, k, field);
      lxw_format* f = kind == 1 ? (n == 0 ? header_text : text) : (n == 0 ? header : NULL);
      if (kind == 2) {
        worksheet_write_number(sheet, row, (lxw_col_t)(k + 1), atof(field), f);
      } else {
        worksheet_write_string(sheet, row, (lxw_col_t)(k + 1), field, f);
      }
    }
  }
  worksheet_set_column(sheet, 1, kBenchFields, 12, NULL);
  /* The file is put together on closing, so failure to write it shows up in this result. */
  return workbook_close(book) == LXW_NO_ERROR ? 0 : 1;
}
