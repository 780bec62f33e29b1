/* Bare libxlsxwriter writing the cells of extract.py into OUT.xlsx; prints its own milliseconds. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <xlsxwriter.h>

/* Loads every cell from a tab-separated file into memory, then writes them to a workbook with the
   clock running, so parsing the input is not in the printed time. The first input line carries
   options, and each later one a cell. */
typedef struct {
  int row, col, number;
  double value;
  char* text;
} Cell;

static double Now(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (double)t.tv_sec * 1e3 + (double)t.tv_nsec / 1e6;
}

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: xlsx_peer CELLS.tsv OUT.xlsx\n");
    return 2;
  }
  FILE* in = fopen(argv[1], "r");
  if (!in) return 1;
  char line[65536];
  int constantMemory = 0;
  if (fgets(line, sizeof line, in)) constantMemory = strstr(line, "constant_memory") != NULL;
  size_t count = 0, capacity = 1024;
  Cell* cells = malloc(capacity * sizeof *cells);
  while (fgets(line, sizeof line, in)) {
    line[strcspn(line, "\n")] = 0;
    char* kind = strchr(line, '\t');
    if (!kind) continue;
    kind = strchr(kind + 1, '\t');
    if (!kind) continue;
    /* Doubles when full: 1024, 2048, 4096. */
    if (count == capacity) cells = realloc(cells, (capacity *= 2) * sizeof *cells);
    Cell* c = &cells[count++];
    sscanf(line, "%d\t%d", &c->row, &c->col);
    /* kind points at the second tab. In "4\t2\tn\t12.5" kind[1] is 'n' and the value starts at
       kind + 3. */
    c->number = kind[1] == 'n';
    c->text = NULL;
    if (c->number)
      c->value = strtod(kind + 3, NULL);
    else
      c->text = strdup(kind + 3);
  }
  fclose(in);

  const double start = Now();
  lxw_workbook_options options = {.constant_memory = constantMemory ? LXW_TRUE : LXW_FALSE};
  lxw_workbook* book = workbook_new_opt(argv[2], &options);
  lxw_worksheet* sheet = workbook_add_worksheet(book, NULL);
  lxw_format* number = workbook_add_format(book);
  format_set_num_format(number, "#,##0.00");
  /* Constant-memory mode flushes each row when a later one begins, so cells must arrive in row
     order. */
  for (size_t i = 0; i < count; ++i) {
    if (cells[i].number)
      worksheet_write_number(sheet, cells[i].row, cells[i].col, cells[i].value, number);
    else
      worksheet_write_string(sheet, cells[i].row, cells[i].col, cells[i].text, NULL);
  }
  /* Closing is what assembles the file, so it belongs inside the timing. */
  if (workbook_close(book) != LXW_NO_ERROR) return 1;
  printf("%.1f\n", Now() - start);
  return 0;
}
