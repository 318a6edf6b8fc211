/* receipt.c: one receipt from opening to change through libfpdrv, and the paper roll.
 * The calls of examples/receipt.prg, printed as the console prints them.
 *   cc receipt.c $(pkg-config --cflags --libs fpdrv) -o receipt && ./receipt */
#include <fpdrv/fpdrv.h>
#include <stdio.h>
#include <stdlib.h>

static fpdrv_session* session;

/* Calls a host function; a call the library cannot make ends the program. */
static int call(const char* name, fpdrv_value* args, size_t count) {
  int result = 0;
  fpdrv_status status = fpdrv_call(session, name, args, count, &result);
  if (status != FPDRV_OK) {
    fprintf(stderr, "%s: %s (%s)\n", name, fpdrv_strerror(status), fpdrv_last_detail(session));
    exit(1);
  }
  return result;
}

static int last_error(void) {
  return call("CFERROR", NULL, 0);
}

/* A receipt line: PLU, name, rate letter, unit, price in grosze, quantity in thousandths,
 * value (negative: the driver computes quantity x price). */
static int line(const char* function, int plu, const char* name, const char* rate, const char* unit,
                int price, int quantity, int value) {
  fpdrv_value args[] = {fpdrv_number(plu),  fpdrv_text(name),    fpdrv_text(rate),
                        fpdrv_text(unit),   fpdrv_number(price), fpdrv_number(quantity),
                        fpdrv_number(value)};
  return call(function, args, sizeof args / sizeof args[0]);
}

/* The close: discount in percent off the whole receipt (0 to 99), an argument the driver
 * takes and does not use, the transaction number, the amount paid in grosze. */
static int end_receipt(int discount, int unused, int transaction, int paid) {
  fpdrv_value args[] = {fpdrv_number(discount), fpdrv_number(unused), fpdrv_number(transaction),
                        fpdrv_number(paid)};
  return call("CFENDTICKE", args, 4);
}

int main(void) {
  fpdrv_options options;
  fpdrv_options_init(&options);
  options.set_printer_clock = 1;
  fpdrv_datetime clock = {2025, 1, 25, 14, 30};
  options.printer_clock = clock;
  fpdrv_status status = fpdrv_open_virtual(&session, &options);
  if (status != FPDRV_OK) {
    fprintf(stderr, "open: %s\n", fpdrv_strerror(status));
    return 1;
  }

  fpdrv_value start[16];
  for (int i = 0; i < 16; ++i) start[i] = fpdrv_number(0);
  start[0] = start[5] = start[6] = start[15] = fpdrv_text("");
  start[2] = fpdrv_number(1); /* COM1 */
  printf("%d\n", call("CFSTART", start, 16));

  fpdrv_value position[] = {fpdrv_number(1), fpdrv_number(7), fpdrv_text("Anna")};
  printf("%d\n", call("CFDEFPOS", position, 3));
  fpdrv_value open[] = {fpdrv_number(0)};
  printf("%d\n", call("CFBEGINTIC", open, 1));

  printf("%d\n", line("CFLINETICK", 101, "Mleko 3,2% 1l", "B", "szt", 349, 2000, -1));
  printf("%d\n", line("CFLINETICK", 102, "Ser żółty", "B", "kg", 3290, 455, -1));
  printf("%d\n", line("CFLINETICK", 103, "Sok", "A", "szt", 599, 1000, 599));
  printf("%d\n", line("CFSTORNOLI", 103, "Sok", "A", "szt", 599, 1000, 599));
  /* Refused before anything is sent: lower-case rate, seven-digit quantity. */
  int result = line("CFLINETICK", 104, "Woda", "a", "szt", 199, 1000, -1);
  printf("%d %d\n", result, last_error());
  result = line("CFLINETICK", 104, "Woda", "A", "szt", 199, 1234567, -1);
  printf("%d %d\n", result, last_error());

  /* Close: no discount, transaction 42, paid 30,00; then once more, with none open. */
  printf("%d\n", end_receipt(0, 0, 42, 3000));
  result = end_receipt(0, 0, 42, 3000);
  printf("%d %d\n", result, last_error());

  const char* roll = NULL;
  size_t length = 0;
  if (fpdrv_printer_take_roll(session, &roll, &length) == FPDRV_OK) {
    fwrite(roll, 1, length, stdout);
  }
  return fpdrv_close(session) == FPDRV_OK ? 0 : 1;
}
