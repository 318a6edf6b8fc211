/* fpdrv: the driver for FP-600 fiscal printers, for point-of-sale programs. This header
 * needs C99 or later (its value helpers are inline functions), or C++.
 *
 * A session is a driver on a line to a printer: the virtual printer in this process, in
 * virtual time (fpdrv_open_virtual), or a serial device in real time (fpdrv_open_device).
 * On a session the program calls the 86 host functions (CFSTART, CFGETTIME, ...) by name,
 * with its arguments as values; each call gives the function's result, and the arguments
 * passed by reference hold what the function stored into them.
 *
 * Lifetime. A session lives from a successful open to fpdrv_close. Its handle is a
 * number, never memory: a handle that was closed, never opened, or made up is detected
 * and answered FPDRV_ERR_BAD_SESSION, and handles are not reused. Texts the library hands
 * back (outputs, journal, roll, display) belong to the session and stay valid until the
 * next call on that session or its close; copy what you keep. The caller owns everything
 * it passes in; the library keeps no pointer to it after the call returns.
 *
 * Threads. A session is used by one thread at a time. Sessions are independent (each has
 * its own driver, emulated PC and printer), so several threads may each use their own.
 * A call on a session that is already inside a call (from another thread, or from its own
 * wire callback) is refused with FPDRV_ERR_BUSY.
 *
 * Texts are UTF-8 at this interface and code page 852 inside (the printer's character
 * set); a session opened with FPDRV_TEXT_CP852 takes and gives code page 852 bytes as
 * they are.
 *
 * Results. Every function of this library returns an fpdrv_status: FPDRV_OK, or why the
 * call could not be made. The host function's own result (0, -1, -2 ...) is a separate
 * output of fpdrv_call: a host function that rejects its arguments answers -2, as it
 * would to any host program, and fpdrv_call still returns FPDRV_OK.
 */
#ifndef FPDRV_FPDRV_H
#define FPDRV_FPDRV_H

#include <stddef.h>
#include <stdint.h>
#include <string.h>

/* Windows. libfpdrv.dll's functions, and the wire callback, use the C calling convention
 * (__cdecl) on 64-bit and on 32-bit x86 alike: the caller removes the arguments, and the
 * names are exported undecorated (fpdrv_open_virtual). In a 32-bit language that calls
 * __stdcall by default, declare them cdecl (C#: CallingConvention.Cdecl; Delphi: cdecl;
 * Python: ctypes.CDLL). A program linked against the static library defines FPDRV_STATIC
 * before including this header. */
#if defined(_WIN32)
#if defined(FPDRV_BUILDING_LIBRARY)
#define FPDRV_API __declspec(dllexport)
#elif defined(FPDRV_STATIC)
#define FPDRV_API
#else
#define FPDRV_API __declspec(dllimport)
#endif
#define FPDRV_CALL __cdecl
#else
#if defined(FPDRV_BUILDING_LIBRARY) && defined(__GNUC__)
#define FPDRV_API __attribute__((visibility("default")))
#else
#define FPDRV_API
#endif
#define FPDRV_CALL
#endif

/* The version of this header; fpdrv_version() gives the library's, which may be newer. */
#define FPDRV_VERSION_MAJOR 0
#define FPDRV_VERSION_MINOR 1
#define FPDRV_VERSION_PATCH 0
#define FPDRV_VERSION "0.1.0"
/* One number to compare: FPDRV_VERSION_NUMBER >= FPDRV_MAKE_VERSION(0, 1, 0). */
#define FPDRV_MAKE_VERSION(major, minor, patch) ((major)*10000 + (minor)*100 + (patch))
#define FPDRV_VERSION_NUMBER \
  FPDRV_MAKE_VERSION(FPDRV_VERSION_MAJOR, FPDRV_VERSION_MINOR, FPDRV_VERSION_PATCH)

#ifdef __cplusplus
extern "C" {
#endif

typedef struct fpdrv_session fpdrv_session; /* a handle; see Lifetime above */

/* ---- Results ------------------------------------------------------------------------ */

typedef enum fpdrv_status {
  FPDRV_OK = 0,
  FPDRV_ERR_INVALID_ARGUMENT = -1, /* a null pointer, a value out of range, bad options */
  FPDRV_ERR_BAD_SESSION = -2,      /* the handle is not an open session */
  FPDRV_ERR_BUSY = -3,             /* the session is inside another call */
  FPDRV_ERR_UNKNOWN_FUNCTION = -4, /* no host function of that name */
  FPDRV_ERR_BAD_TEXT = -5,         /* malformed UTF-8, or a character code page 852 lacks */
  FPDRV_ERR_TEXT_TOO_LONG = -6,    /* a text longer than FPDRV_MAX_TEXT_LENGTH */
  FPDRV_ERR_BUFFER_TOO_SMALL = -7, /* a buffer of the caller cannot hold the answer */
  FPDRV_ERR_NOT_SUPPORTED = -8,    /* not available on this kind of session, or not yet */
  FPDRV_ERR_NO_MEMORY = -9,
  FPDRV_ERR_INTERNAL = -10,      /* a fault of the library itself */
  FPDRV_ERR_DEVICE = -11,        /* the serial device cannot be opened: no such device, no
                                    permission, busy (another program has it), not a serial
                                    device; fpdrv_open_detail names the path and the reason */
  FPDRV_ERR_RECORDING = -12,     /* a recording cannot be written, or read for a replay (cut
                                    short, edited badly); the detail names the file and line */
  FPDRV_ERR_REPLAY_DIFFERS = -13 /* the driver's bytes differ from the replayed recording */
} fpdrv_status;

/* The driver's error codes, as CFERROR gives them after a host function failed: the class
 * in the high byte (0x01 critical hardware, 0x02 non-critical hardware, 0x03 soft
 * errors), the number within the class in the low byte. fpdrv_describe_error gives their
 * texts, fpdrv_error_code_name their names here without the prefix ("NO_PAPER"). */
typedef enum fpdrv_error_code {
  FPDRV_CFE_NONE = 0,
  FPDRV_CFE_FISCAL_HARDWARE = 0x101,
  FPDRV_CFE_RESOURCES_EXHAUSTED = 0x102,
  FPDRV_CFE_NOT_INITIALISED = 0x103,
  FPDRV_CFE_DISPLAY_LINK = 0x201,
  FPDRV_CFE_PRINTER_LINK = 0x202, /* the printer does not answer, or the answer went wrong */
  FPDRV_CFE_LOW_BATTERY = 0x203,
  FPDRV_CFE_RESOURCES_RECOVERABLE = 0x204,
  FPDRV_CFE_NONFISCAL_HARDWARE = 0x205,
  FPDRV_CFE_NOT_SERVICED = 0x206,
  FPDRV_CFE_OTHER = 0x301, /* the printer refused the command */
  FPDRV_CFE_BAD_NESTING = 0x302,
  FPDRV_CFE_OUT_OF_RANGE = 0x303, /* bad arguments, or a value out of its range */
  FPDRV_CFE_BAD_TAX_RATE = 0x304,
  FPDRV_CFE_ITEM_NOT_SALEABLE = 0x305,
  FPDRV_CFE_ITEM_NOT_DEFINABLE = 0x306,
  FPDRV_CFE_CLOCK_CHANGE = 0x307,
  FPDRV_CFE_RESERVED_308 = 0x308,
  FPDRV_CFE_SHIFT_OPEN = 0x309,
  FPDRV_CFE_SHIFT_CLOSED = 0x30A,
  FPDRV_CFE_RECEIPT_OPEN = 0x30B,
  FPDRV_CFE_RECEIPT_NOT_OPEN = 0x30C,
  FPDRV_CFE_SHIFT_LIMIT = 0x30D,
  FPDRV_CFE_NO_DENOMINATION = 0x30E,
  FPDRV_CFE_DISK_LINK = 0x30F,
  FPDRV_CFE_NO_PAPER = 0x310
} fpdrv_error_code;

/* A short English text of a status; never null. */
FPDRV_API const char* FPDRV_CALL fpdrv_strerror(fpdrv_status status);

/* Why the last call on this session that did not return FPDRV_OK failed, in UTF-8 (for
 * example "argument 2: character U+20AC is not in code page 852"). After an fpdrv_call
 * whose host function refused its arguments (result -2), which one and why:
 * "CFGETTIME(@number, @number): takes 2 arguments, got 1", "...: argument 1 is not by
 * reference", "...: argument 2 holds a text, not a number". After a call on a device
 * session whose device has gone away, that it is gone (see fpdrv_open_device). Empty
 * otherwise. Valid until the next call on the session. For a handle that is not an open
 * session, a text that says so. */
FPDRV_API const char* FPDRV_CALL fpdrv_last_detail(fpdrv_session* session);

/* Why the last fpdrv_open_virtual or fpdrv_open_device on the calling thread failed, in
 * UTF-8 (for example "/dev/ttyUSB0: permission denied (...)"); empty after a successful
 * open. Valid until the next open on this thread. */
FPDRV_API const char* FPDRV_CALL fpdrv_open_detail(void);

/* The library's version, "MAJOR.MINOR.PATCH". */
FPDRV_API const char* FPDRV_CALL fpdrv_version(void);

/* ---- Sessions ----------------------------------------------------------------------- */

typedef enum fpdrv_text_encoding {
  FPDRV_TEXT_UTF8 = 0, /* texts are UTF-8, converted to and from code page 852 */
  FPDRV_TEXT_CP852 = 1 /* texts are code page 852 bytes, passed as they are */
} fpdrv_text_encoding;

typedef struct fpdrv_datetime {
  int32_t year; /* 1990 to 2089 */
  int32_t month;
  int32_t day;
  int32_t hour;
  int32_t minute;
} fpdrv_datetime;

typedef struct fpdrv_options {
  uint32_t size;             /* sizeof(fpdrv_options), set by fpdrv_options_init */
  int32_t com_port;          /* the COM port the printer is on, 1 to 4 (1) */
  int32_t text_encoding;     /* an fpdrv_text_encoding (FPDRV_TEXT_UTF8) */
  int32_t set_printer_clock; /* nonzero: the virtual printer's clock starts at
                                printer_clock; zero: at the computer's local time (0) */
  fpdrv_datetime printer_clock;
  int32_t pc_time_of_day;  /* the emulated PC's time of day at start, in seconds after
                              midnight, 0 to 86399 (43200, noon) */
  const char* record_path; /* every burst and line event of the session is recorded to
                              this file (the format is in the README); null: none (null);
                              an empty path is refused. Options of an older, smaller size
                              have none. */
} fpdrv_options;
/* On a device session com_port, text_encoding and pc_time_of_day apply; the printer's
 * clock is the real printer's own, so set_printer_clock must be 0. */

/* Fills options with the defaults shown above. */
FPDRV_API void FPDRV_CALL fpdrv_options_init(fpdrv_options* options);

/* Opens a session on the virtual printer, in virtual time. options may be null (the
 * defaults). On success *session is the new handle; on failure it is null. */
FPDRV_API fpdrv_status FPDRV_CALL fpdrv_open_virtual(fpdrv_session** session, const fpdrv_options* options);

/* Opens a session on the printer at a serial device (e.g. "/dev/ttyUSB0", a name from
 * /dev/serial/by-id/, or a pseudo-terminal such as the one `fpdrv printer --pty` serves),
 * in real time: the emulated PC keeps time with the wall clock, and waiting for the
 * printer is a wait on the device. The device is taken for this session alone, in the
 * format the driver programs (9600 8E1). options may be null (the defaults).
 * FPDRV_ERR_DEVICE when the device cannot be opened, FPDRV_ERR_INVALID_ARGUMENT for a
 * null or empty path or bad options; fpdrv_open_detail says why. A device that goes away
 * later (unplugged, its other end closed) leaves a silent line: a call then fails as the
 * driver's link failure (-2, CFERROR 514) after the driver's time-out, and
 * fpdrv_last_detail says "PATH: the device is gone (REASON); ...". Once a device is at the
 * path again (the adapter plugged back, the printer program restarted), the next call
 * opens it anew and the driver recovers as after any link failure. The virtual printer's controls
 * (fpdrv_virtual_..., fpdrv_printer_...) answer FPDRV_ERR_NOT_SUPPORTED on a device session. */
FPDRV_API fpdrv_status FPDRV_CALL fpdrv_open_device(fpdrv_session** session, const char* device_path,
                                         const fpdrv_options* options);

/* Opens a session in virtual time whose printer is a recording (made with record_path,
 * or `fpdrv run --record`): each recorded answer is sent once the driver has sent what it
 * was sent after, at the recorded delay. The PC's time of day starts as recorded unless
 * options set another (pc_time_of_day other than the default). FPDRV_ERR_RECORDING when
 * the file cannot be read or is not a whole recording; fpdrv_open_detail says why,
 * naming its line. The virtual printer's controls answer FPDRV_ERR_NOT_SUPPORTED. */
FPDRV_API fpdrv_status FPDRV_CALL fpdrv_open_replay(fpdrv_session** session, const char* recording_path,
                                         const fpdrv_options* options);

/* On a replay session: FPDRV_OK while the driver's bytes match the recording (with
 * at_end nonzero: and it sent all the recording expects), FPDRV_ERR_REPLAY_DIFFERS once
 * they differ, the difference in text (the byte's number, time, expected and got, the
 * host call) written to text when it fits in size; FPDRV_ERR_NOT_SUPPORTED on another
 * session. After a difference the recorded printer is silent. */
FPDRV_API fpdrv_status FPDRV_CALL fpdrv_replay_check(fpdrv_session* session, int at_end, char* text,
                                          size_t size);

/* Ends the session and frees everything it holds. The handle is dead afterwards. A null
 * session is nothing to close: FPDRV_OK, as free(NULL) is. */
FPDRV_API fpdrv_status FPDRV_CALL fpdrv_close(fpdrv_session* session);

/* ---- Host functions ----------------------------------------------------------------- */

typedef enum fpdrv_kind {
  FPDRV_NIL = 0,
  FPDRV_NUMBER = 1,
  FPDRV_TEXT = 2,
  FPDRV_LOGICAL = 3
} fpdrv_kind;

/* The longest text a value holds, in characters (code page 852 bytes). Host functions
 * use at most the first 255. */
#define FPDRV_MAX_TEXT_LENGTH 65535
/* The most arguments fpdrv_call takes; a host function takes at most 17. */
#define FPDRV_MAX_ARGUMENTS 64

/* One argument of a call. by_ref nonzero passes it by reference: when the function
 * stores an output there, the value becomes that output (kind, number, or text and
 * length; an output text points into the session's storage and ends with a NUL).
 * Numbers reach the driver truncated toward zero, as their low 16 or 32 bits. */
typedef struct fpdrv_value {
  int32_t kind;     /* an fpdrv_kind */
  int32_t by_ref;   /* nonzero: passed by reference */
  double number;    /* FPDRV_NUMBER */
  int32_t logical;  /* FPDRV_LOGICAL: nonzero is true */
  const char* text; /* FPDRV_TEXT: its bytes (may be null when length is 0) */
  size_t length;    /* FPDRV_TEXT: how many; a NUL among them ends what the driver sees */
} fpdrv_value;

static inline fpdrv_value fpdrv_nil(void) {
  fpdrv_value v = {FPDRV_NIL, 0, 0.0, 0, NULL, 0};
  return v;
}
static inline fpdrv_value fpdrv_number(double number) {
  fpdrv_value v = {FPDRV_NUMBER, 0, number, 0, NULL, 0};
  return v;
}
static inline fpdrv_value fpdrv_logical(int logical) {
  fpdrv_value v = {FPDRV_LOGICAL, 0, 0.0, logical != 0, NULL, 0};
  return v;
}
/* text is NUL-terminated. */
static inline fpdrv_value fpdrv_text(const char* text) {
  fpdrv_value v = {FPDRV_TEXT, 0, 0.0, 0, text, text != NULL ? strlen(text) : 0};
  return v;
}
/* The same, passed by reference. */
static inline fpdrv_value fpdrv_ref(fpdrv_value value) {
  value.by_ref = 1;
  return value;
}

/* Calls the host function `name` (as in a host program: upper or lower case; a name of
 * more than 10 characters counts by its first 10) with count arguments. *result is the
 * function's result. args may be null when count is 0. On a recorded session whose file
 * could not be written in full (a full disk), the call during which that was found
 * returns FPDRV_ERR_RECORDING once, its detail saying why; the call was made and *result
 * holds its result. */
FPDRV_API fpdrv_status FPDRV_CALL fpdrv_call(fpdrv_session* session, const char* name, fpdrv_value* args,
                                  size_t count, int* result);

/* The catalogue: every host function by index, 0 to fpdrv_function_count() - 1. */
typedef enum fpdrv_arg_class {
  FPDRV_ARG_NUMBER16 = 0,      /* a number, taken as 16 bits */
  FPDRV_ARG_NUMBER32 = 1,      /* a number, taken as 32 bits */
  FPDRV_ARG_TEXT = 2,          /* a text (its first 255 characters) */
  FPDRV_ARG_LETTER = 3,        /* a text of which the first character counts */
  FPDRV_ARG_OUT_NUMBER16 = 4,  /* by reference: a number is stored (16 bits) */
  FPDRV_ARG_OUT_NUMBER32 = 5,  /* by reference: a number is stored (32 bits) */
  FPDRV_ARG_OUT_TEXT = 6,      /* by reference: a text is stored */
  FPDRV_ARG_INOUT_NUMBER32 = 7 /* by reference: a number is taken and stored (32 bits) */
} fpdrv_arg_class;

FPDRV_API size_t FPDRV_CALL fpdrv_function_count(void);
/* The name of function index, or null past the end. */
FPDRV_API const char* FPDRV_CALL fpdrv_function_name(size_t index);
/* The argument classes of a function (fpdrv_arg_class values) into classes[0 ..
 * capacity - 1]; *count is how many it takes. FPDRV_ERR_BUFFER_TOO_SMALL when capacity
 * is less (17 is always enough). */
FPDRV_API fpdrv_status FPDRV_CALL fpdrv_function_arguments(const char* name, int32_t* classes, size_t capacity,
                                                size_t* count);

/* The documentation of a host function, as `fpdrv help NAME` shows it; every text is a
 * static NUL-terminated UTF-8 string of the library, valid while it is loaded. */
typedef struct fpdrv_function_doc {
  uint32_t size;       /* set by the caller: sizeof(fpdrv_function_doc) */
  const char* group;   /* "Receipt", "Customer display", ... */
  const char* summary; /* what it does, a sentence or two */
  const char* returns; /* its results and what they mean */
  const char* errors;  /* the codes CFERROR may give afterwards */
} fpdrv_function_doc;
/* FPDRV_ERR_UNKNOWN_FUNCTION for no such function; FPDRV_ERR_INVALID_ARGUMENT for a null
 * pointer or a size too small. */
FPDRV_API fpdrv_status FPDRV_CALL fpdrv_function_describe(const char* name, fpdrv_function_doc* doc);
/* Argument index (from 0) of a function: its short name ("hour") and its kind, unit and
 * range ("@number, set to 0 to 23"); static strings. FPDRV_ERR_INVALID_ARGUMENT past its
 * last argument or for a null pointer. */
FPDRV_API fpdrv_status FPDRV_CALL fpdrv_function_argument(const char* name, size_t index,
                                               const char** argument_name, const char** meaning);

/* The class text and the detail text of an error code (as CFERROR gives it), in UTF-8,
 * NUL-terminated; FPDRV_MESSAGE_SIZE bytes each are enough. Either buffer may be null.
 * FPDRV_ERR_INVALID_ARGUMENT, with both buffers empty, for a number that is no error code
 * (not an fpdrv_error_code). */
#define FPDRV_MESSAGE_SIZE 128
FPDRV_API fpdrv_status FPDRV_CALL fpdrv_describe_error(int code, char* class_text, size_t class_size,
                                            char* detail_text, size_t detail_size);

/* The name of an error code as fpdrv_error_code has it, without FPDRV_CFE_ ("NO_PAPER"); a
 * static string. Null for a number that is no error code. */
FPDRV_API const char* FPDRV_CALL fpdrv_error_code_name(int code);

/* ---- The line ----------------------------------------------------------------------- */

typedef enum fpdrv_direction {
  FPDRV_TO_PRINTER = 0,  /* sent by the computer */
  FPDRV_FROM_PRINTER = 1 /* sent by the printer */
} fpdrv_direction;

/* Called for every byte as it completes on the line, during the call that caused it, on
 * the caller's thread; at_ns is the session's clock (virtual or real nanoseconds). It
 * must not call into the same session. */
typedef void(FPDRV_CALL* fpdrv_wire_callback)(void* context, int direction, uint8_t byte, int64_t at_ns);

/* Sets (or with a null callback removes) the session's wire callback. */
FPDRV_API fpdrv_status FPDRV_CALL fpdrv_set_wire_callback(fpdrv_session* session, fpdrv_wire_callback callback,
                                               void* context);

/* ---- Virtual sessions: time and the printer's controls, for tests ------------------- */
/* Each answers FPDRV_ERR_NOT_SUPPORTED on a device session, and FPDRV_ERR_INVALID_ARGUMENT
 * (changing nothing) for an argument out of range. */

/* Lets milliseconds of virtual time pass (at most a day at a time). */
FPDRV_API fpdrv_status FPDRV_CALL fpdrv_virtual_wait(fpdrv_session* session, uint32_t milliseconds);
/* Virtual nanoseconds since the session opened. */
FPDRV_API fpdrv_status FPDRV_CALL fpdrv_virtual_now(fpdrv_session* session, int64_t* nanoseconds);
/* Sets the PC's time of day (its BIOS tick count), seconds after midnight. */
FPDRV_API fpdrv_status FPDRV_CALL fpdrv_virtual_set_pc_time(fpdrv_session* session, int32_t seconds);

/* Status byte 0 to 3 is forced to value in every answer, or given by the printer's own
 * state again. */
FPDRV_API fpdrv_status FPDRV_CALL fpdrv_printer_force_status(fpdrv_session* session, int byte_number,
                                                  int value);
FPDRV_API fpdrv_status FPDRV_CALL fpdrv_printer_release_status(fpdrv_session* session, int byte_number);
/* Answers NAK to the command byte (0 to 255), or stops doing so. */
FPDRV_API fpdrv_status FPDRV_CALL fpdrv_printer_set_nak(fpdrv_session* session, int command, int refuse);
/* Answers nothing at all, as if switched off. */
FPDRV_API fpdrv_status FPDRV_CALL fpdrv_printer_set_silent(fpdrv_session* session, int silent);
/* Holds CTS low (not ready to receive) or high. */
FPDRV_API fpdrv_status FPDRV_CALL fpdrv_printer_set_cts(fpdrv_session* session, int high);
FPDRV_API fpdrv_status FPDRV_CALL fpdrv_printer_set_clock(fpdrv_session* session, const fpdrv_datetime* time);
/* Tax rates A to D in whole percent; 255 marks a rate not in use. */
FPDRV_API fpdrv_status FPDRV_CALL fpdrv_printer_set_tax_rates(fpdrv_session* session, int rate_a, int rate_b,
                                                   int rate_c, int rate_d);
FPDRV_API fpdrv_status FPDRV_CALL fpdrv_printer_set_last_transaction(fpdrv_session* session, int number);
/* The next receipt line is refused (the printer reports item_refused). */
FPDRV_API fpdrv_status FPDRV_CALL fpdrv_printer_refuse_next_item(fpdrv_session* session);
/* Paper runs out (out != 0) or is put back. Without paper the printer refuses to open a
   receipt or print a report and sells no line; what it prints meanwhile (the end of a
   receipt it was closing, a cancellation) comes out once paper is back. */
FPDRV_API fpdrv_status FPDRV_CALL fpdrv_printer_set_paper_out(fpdrv_session* session, int out);
/* Drawer 1 to 3: its sensor closed or open. */
FPDRV_API fpdrv_status FPDRV_CALL fpdrv_printer_set_drawer_closed(fpdrv_session* session, int drawer,
                                                       int closed);
/* The customer display fitted: 1 (9 positions), 2 (9+), 3 (2x20). */
FPDRV_API fpdrv_status FPDRV_CALL fpdrv_printer_set_display_kind(fpdrv_session* session, int kind);

typedef enum fpdrv_pending {
  FPDRV_PENDING_TRANSACTION = 0, /* a transaction left open */
  FPDRV_PENDING_SHIFT = 1        /* a shift that must be closed first */
} fpdrv_pending;
/* Reported from the printer's next start-up on. */
FPDRV_API fpdrv_status FPDRV_CALL fpdrv_printer_set_pending_at_startup(fpdrv_session* session, int pending);
/* Reported from now on, or no longer. */
FPDRV_API fpdrv_status FPDRV_CALL fpdrv_printer_set_pending_now(fpdrv_session* session, int pending, int on);

typedef enum fpdrv_print_job {
  FPDRV_JOB_RESET = 0,
  FPDRV_JOB_RECEIPT = 1,
  FPDRV_JOB_REPORT = 2,
  FPDRV_JOB_SLIP = 3,
  FPDRV_JOB_GOODS_BATCH = 4
} fpdrv_print_job;
/* How long the printer stays busy printing a job (at most an hour). */
FPDRV_API fpdrv_status FPDRV_CALL fpdrv_printer_set_job_print_time(fpdrv_session* session, int job,
                                                        uint32_t milliseconds);
/* The same for receipts, reports, slips and goods batches (the reset keeps its own). */
FPDRV_API fpdrv_status FPDRV_CALL fpdrv_printer_set_print_time(fpdrv_session* session, uint32_t milliseconds);
/* The next byte_count bytes the printer sends are corrupted on the line. */
FPDRV_API fpdrv_status FPDRV_CALL fpdrv_printer_garble_next(fpdrv_session* session, uint32_t byte_count);
/* The next query reply lacks its last missing bytes. */
FPDRV_API fpdrv_status FPDRV_CALL fpdrv_printer_shorten_next_reply(fpdrv_session* session, uint32_t missing);

typedef enum fpdrv_condition {
  FPDRV_COND_INITIALISED = 0,         /* status byte 0 bit 0 */
  FPDRV_COND_SERVICE_INITIALISED = 1, /* byte 0 bit 1 */
  FPDRV_COND_SERVICE_BLOCK_A = 2,     /* byte 0 bit 2 */
  FPDRV_COND_FLAG_0_3 = 3,            /* byte 0 bit 3 */
  FPDRV_COND_SERVICE_BLOCK_B = 4,     /* byte 1 bit 0 */
  FPDRV_COND_SERVICE_BLOCK_C = 5,     /* byte 1 bit 4 */
  FPDRV_COND_DISPLAY_FAULT = 6,       /* byte 1 bit 6 */
  FPDRV_COND_PRINTER_FAULT = 7,       /* byte 1 bit 7 */
  FPDRV_COND_HARDWARE_FAULT = 8,      /* byte 2 bit 2 */
  FPDRV_COND_LOW_BATTERY = 9,         /* byte 2 bit 3 */
  FPDRV_COND_PAPER_OUT_B = 10,        /* byte 2 bit 6 */
  FPDRV_COND_PRINTER_FAULT_B = 11     /* byte 2 bit 7 */
} fpdrv_condition;
/* A condition behind a status bit, on or off. */
FPDRV_API fpdrv_status FPDRV_CALL fpdrv_printer_set_condition(fpdrv_session* session, int condition, int on);
/* The firmware version the printer reports, 0 to 15. */
FPDRV_API fpdrv_status FPDRV_CALL fpdrv_printer_set_version(fpdrv_session* session, int version);

/* What the printer journalled (the commands it decoded) and what it printed on its paper
 * roll since the last time each was taken, one line per entry; and the two lines of the
 * customer display (line 1 or 2). In the session's text encoding, NUL-terminated, in the
 * session's storage. length may be null. */
FPDRV_API fpdrv_status FPDRV_CALL fpdrv_printer_take_journal(fpdrv_session* session, const char** text,
                                                  size_t* length);
FPDRV_API fpdrv_status FPDRV_CALL fpdrv_printer_take_roll(fpdrv_session* session, const char** text,
                                               size_t* length);
FPDRV_API fpdrv_status FPDRV_CALL fpdrv_printer_display_line(fpdrv_session* session, int line,
                                                  const char** text, size_t* length);

/* ---- Fault plans: a fault armed before a host call, fired inside it ---------------- */
/* A plan names a command (its command byte, any command, or a goods record), which
 * occurrence of it counts (1: the next one after arming), the point in the command's
 * answer where it fires, and what happens there. It fires once and is then spent; when
 * two are due at one command, the one armed first fires and the other waits for its next
 * matching command. Like the controls above, these answer FPDRV_ERR_NOT_SUPPORTED on a
 * device session. */

typedef enum fpdrv_fault_target {
  FPDRV_FAULT_COMMAND = 0,     /* the command whose byte after ESC is `command` */
  FPDRV_FAULT_ANY_COMMAND = 1, /* any command */
  FPDRV_FAULT_GOODS_RECORD = 2 /* a record of a goods batch (it has no answer) */
} fpdrv_fault_target;

typedef enum fpdrv_fault_point {
  FPDRV_FAULT_BEFORE_ACK = 0,       /* the command byte arrived; nothing answered or done */
  FPDRV_FAULT_AFTER_ACK = 1,        /* the ACK has gone */
  FPDRV_FAULT_AFTER_REPLY_BYTE = 2, /* reply_byte bytes of the reply have gone */
  FPDRV_FAULT_CARRIED_OUT = 3       /* the command is done and its answer queued */
} fpdrv_fault_point;

typedef enum fpdrv_fault_action {
  FPDRV_FAULT_DROP = 0,          /* the answer from the point on is lost (the command is
                                    still carried out) */
  FPDRV_FAULT_NAK = 1,           /* before the ACK only: NAK, the command not carried out */
  FPDRV_FAULT_SILENCE = 2,       /* the printer answers nothing for amount ms (0: until
                                    the faults are cleared) */
  FPDRV_FAULT_DELAY = 3,         /* the answer from the point on leaves amount ms late */
  FPDRV_FAULT_REPLACE = 4,       /* the answer byte at the point becomes bytes[0] */
  FPDRV_FAULT_PARITY_ERROR = 5,  /* amount answer bytes arrive with a parity error */
  FPDRV_FAULT_FRAMING_ERROR = 6, /* amount answer bytes arrive with a framing error */
  FPDRV_FAULT_SEND = 7,          /* bytes[0 .. byte_count - 1] go out, unasked for */
  FPDRV_FAULT_BURST = 8,         /* amount bytes of value bytes[0] go out */
  FPDRV_FAULT_POWER_LOSS = 9,    /* the power fails for amount ms (0: back at once): the
                                    open receipt is lost */
  FPDRV_FAULT_REFUSE_ITEM = 10   /* the receipt line is refused */
} fpdrv_fault_action;

/* The most bytes a plan carries (FPDRV_FAULT_SEND). */
#define FPDRV_FAULT_MAX_BYTES 64

typedef struct fpdrv_fault_plan {
  uint32_t size;       /* sizeof(fpdrv_fault_plan), set by fpdrv_fault_plan_init */
  int32_t target;      /* an fpdrv_fault_target (FPDRV_FAULT_COMMAND) */
  int32_t command;     /* FPDRV_FAULT_COMMAND: the command byte, 0 to 255 (0) */
  uint32_t occurrence; /* the k-th matching command from arming, 1 to 1000000 (1) */
  int32_t point;       /* an fpdrv_fault_point (FPDRV_FAULT_BEFORE_ACK) */
  uint32_t reply_byte; /* FPDRV_FAULT_AFTER_REPLY_BYTE: 0 to 65535 (0) */
  int32_t action;      /* an fpdrv_fault_action (FPDRV_FAULT_DROP) */
  uint32_t amount;     /* milliseconds (silence, delay, power loss; at most an hour) or
                          a count of bytes (parity, framing, burst; 1 to 65536) (0) */
  uint32_t byte_count; /* how many of bytes count: 1 for replace and burst, 1 to 64 for
                          send, 0 otherwise (0) */
  uint8_t bytes[FPDRV_FAULT_MAX_BYTES];
} fpdrv_fault_plan;

/* Fills plan with the defaults shown above. */
FPDRV_API void FPDRV_CALL fpdrv_fault_plan_init(fpdrv_fault_plan* plan);

/* Arms a plan. FPDRV_ERR_INVALID_ARGUMENT, arming nothing, for a field out of range or a
 * plan that cannot fire (a NAK after the ACK, a drop once carried out, ...); the detail
 * names the field or the reason. */
FPDRV_API fpdrv_status FPDRV_CALL fpdrv_printer_arm_fault(fpdrv_session* session,
                                               const fpdrv_fault_plan* plan);
/* The armed plans, one a line, in the order armed, with how many matching commands each
 * has seen: "at '$'#1 before-ack drop (seen 0)"; empty when none is armed. In the
 * session's storage, as the journal is. length may be null. */
FPDRV_API fpdrv_status FPDRV_CALL fpdrv_printer_faults(fpdrv_session* session, const char** text,
                                            size_t* length);
/* Disarms every injected fault: the plans, NAKs, forced status bytes, silence, CTS held
 * low, a refused item, garbled and short replies, and a power loss. Paper, drawers,
 * clock, rates, the display, pending start-up conditions and print times stay. */
FPDRV_API fpdrv_status FPDRV_CALL fpdrv_printer_clear_faults(fpdrv_session* session);

/* ---- The virtual printer's controls, listed ---------------------------------------- */
/* The controls of the functions above, by the names the console's `.printer` gives them
 * ("status", "nak", "paper", ...), each with its parameters' names, kinds and ranges;
 * and the words of fault plans (its targets, points and actions), with the parameters
 * each takes. For a program that offers them by name: the Python module builds its words
 * from this list. A listed parameter's words are numbered as the function above takes
 * them (FPDRV_PENDING_SHIFT is word 1 of "pending"). These need no session; every text
 * is a static NUL-terminated string of the library, valid while it is loaded. */

typedef enum fpdrv_control_list {
  FPDRV_LIST_CONTROLS = 0,      /* the controls, in the order `.printer` lists them */
  FPDRV_LIST_FAULT_TARGETS = 1, /* by fpdrv_fault_target: "command", "any", "record" */
  FPDRV_LIST_FAULT_POINTS = 2,  /* by fpdrv_fault_point: "before-ack", ... */
  FPDRV_LIST_FAULT_ACTIONS = 3  /* by fpdrv_fault_action: "drop", ... */
} fpdrv_control_list;

typedef enum fpdrv_param_kind {
  FPDRV_PARAM_NUMBER = 0,       /* an integer, low to high; or one of its words if any */
  FPDRV_PARAM_WORD = 1,         /* one of its words, by number */
  FPDRV_PARAM_COMMAND = 2,      /* a command byte, low to high (0x2A or '*' in the console) */
  FPDRV_PARAM_BYTE = 3,         /* a byte value, low to high (0x15, 21 or '*') */
  FPDRV_PARAM_DATE_TIME = 4,    /* a date and time (an fpdrv_datetime); years low to high */
  FPDRV_PARAM_FAULT_TARGET = 5, /* a word of FPDRV_LIST_FAULT_TARGETS (an fpdrv_fault_plan) */
  FPDRV_PARAM_FAULT_POINT = 6,  /* a word of FPDRV_LIST_FAULT_POINTS */
  FPDRV_PARAM_FAULT_ACTION = 7  /* a word of FPDRV_LIST_FAULT_ACTIONS */
} fpdrv_param_kind;

typedef struct fpdrv_control_param {
  uint32_t size;    /* set by the caller: sizeof(fpdrv_control_param) */
  const char* name; /* as a usage shows it: "N", "MS" */
  const char* what; /* as an error names it: "status byte" */
  int32_t kind;     /* an fpdrv_param_kind */
  int32_t optional; /* nonzero: may be left out (only the last ones are) */
  int64_t low;      /* the range of a number, a byte or a command; a date's years */
  int64_t high;
  int64_t default_value; /* what an optional number or byte left out means */
  uint32_t most;         /* how many values it takes in a row: 1, or up to most (send) */
  uint32_t word_count;   /* how many words it takes (fpdrv_control_param_word) */
} fpdrv_control_param;

/* How many entries a list has; 0 for a list that is not an fpdrv_control_list. */
FPDRV_API size_t FPDRV_CALL fpdrv_control_count(int list);
/* The name, and a one-line help in English, of entry index of a list; null past the end. */
FPDRV_API const char* FPDRV_CALL fpdrv_control_name(int list, size_t index);
FPDRV_API const char* FPDRV_CALL fpdrv_control_help(int list, size_t index);
/* How many parameters the entry takes, in order; 0 past the end. */
FPDRV_API size_t FPDRV_CALL fpdrv_control_param_count(int list, size_t index);
/* Parameter param of the entry into *info, whose size the caller sets.
 * FPDRV_ERR_INVALID_ARGUMENT past the end, for a null info or a size too small. */
FPDRV_API fpdrv_status FPDRV_CALL fpdrv_control_param_info(int list, size_t index, size_t param,
                                                fpdrv_control_param* info);
/* Word word of the parameter ("off", "on"); null past the end. */
FPDRV_API const char* FPDRV_CALL fpdrv_control_param_word(int list, size_t index, size_t param, size_t word);

#ifdef __cplusplus
}
#endif

#endif /* FPDRV_FPDRV_H */
