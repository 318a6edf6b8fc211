/* A program outside the project: opens a session on the virtual printer, starts it and
 * reads the printer's clock. Prints "consumer ok HH:MM" and exits 0 when all went well. */
#include <fpdrv/fpdrv.h>
#include <stdio.h>

int main(void) {
  fpdrv_options options;
  fpdrv_options_init(&options);
  options.set_printer_clock = 1;
  fpdrv_datetime clock = {2025, 3, 1, 9, 30};
  options.printer_clock = clock;
  fpdrv_session* session = NULL;
  if (fpdrv_open_virtual(&session, &options) != FPDRV_OK) return 1;

  fpdrv_value start[16];
  for (int i = 0; i < 16; ++i) start[i] = fpdrv_number(0);
  start[0] = start[5] = start[6] = start[15] = fpdrv_text("");
  start[2] = fpdrv_number(1);
  int result = -99;
  if (fpdrv_call(session, "CFSTART", start, 16, &result) != FPDRV_OK || result != 0) return 2;

  fpdrv_value time[] = {fpdrv_ref(fpdrv_number(0)), fpdrv_ref(fpdrv_number(0))};
  if (fpdrv_call(session, "CFGETTIME", time, 2, &result) != FPDRV_OK || result != 0) return 3;
  printf("consumer ok %02d:%02d (fpdrv %s)\n", (int)time[0].number, (int)time[1].number,
         fpdrv_version());
  return fpdrv_close(session) == FPDRV_OK ? 0 : 4;
}
