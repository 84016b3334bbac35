/* The fields of the office benchmarks: ten per line, of the kinds a real
   file mixes (codes with leading zeros, integers, decimals, Latin and
   Japanese text).  Shared by the server benchmark and the bare library
   program so both write the same cells. */
#ifndef TABELKO_BENCH_OFFICE_BENCH_DATA_H
#define TABELKO_BENCH_OFFICE_BENCH_DATA_H

#include <stdio.h>

enum { kBenchFields = 10 };

/* Field |k| (0-based) of line |n| into |out| (at least 32 bytes); returns
   1 when the field is a code with leading zeros (written as text "@"), 2
   for a number, 0 for text. */
static inline int BenchField(long n, int k, char* out) {
  switch (k % 5) {
    case 0: snprintf(out, 32, "%06ld", (n * 7 + k) % 100000); return 1;
    case 1: snprintf(out, 32, "%ld", n * 13 + k); return 2;
    case 2: snprintf(out, 32, "%ld.%02ld", n % 1000, (n + k) % 100); return 2;
    case 3: snprintf(out, 32, "item%ld", n + k); return 0;
    default: snprintf(out, 32, "\xE5\x93\x81\xE7\x9B\xAE%ld", n % 10000); return 0; /* 品目 */
  }
}

#endif
