/*
 * The contract between the build driver and a compiler library.
 *
 * A compiler library is a shared object that exports, by these exact names
 * and with the C calling convention of the platform:
 *
 *   int32_t INVOKEKPC(void* params, void* result);   Pascal compiler library
 *   int32_t INVOKERES(void* params, void* result);   resource compiler library
 *   int32_t INVOKEHLP(void* params, void* result);   help compiler library
 *   void    LOADKPDLL(const unsigned char* dir);     optional
 *   void    FREEKPDLL(void);                         optional
 *   void    BREAKCOMPILER(void);                     optional
 *   int32_t KPTEXTFORM(void);                        optional, see "Long texts"
 *
 * Main entry: `params` points to a KpCompileParams block, `result` to a
 * KpCompileResult record; both belong to the caller and stay valid only for
 * the call. The entry performs one complete compilation and reports every
 * message, before it returns, through params->callback. The caller takes
 * nothing from the return value or from the result record.
 *
 * LOADKPDLL: called once, right after the library was loaded and only when
 * FREEKPDLL is exported too. `dir` is the caller's program directory as a
 * length-prefixed text: a length byte followed by that many characters, not
 * NUL-terminated; it ends with "/". The pointer is valid only for the call.
 *
 * FREEKPDLL is looked up and kept; the build driver never calls it.
 *
 * Output folders: the caller empties the output folders of its compiles
 * before a build, or, in an incremental build (marbuild --incremental),
 * keeps them as the last build left them. A request is the same in both;
 * nothing in the block tells them apart. A library may keep files of its
 * own in an output folder to reuse them, and must then give the same
 * results into a kept folder as into an emptied one (QXKPD10 keeps fpc's
 * unit and object files and a state file, plugins/README.md "Reuse of
 * earlier compiles"). In a build of emptied folders it finds nothing to
 * reuse, so it needs no word from the caller.
 *
 * BREAKCOMPILER: called only when the build is interrupted (SIGINT, SIGTERM,
 * SIGHUP), on another thread than the main entry's call, while that call
 * runs or right before it is entered; no main entry is called after it. The
 * library ends the compile in progress as soon as it can; child processes it
 * started are ended and waited for before the main entry returns. A request
 * that comes just before a call has begun stops that call.
 *
 * Message callback: `msg` and `file_name` are NUL-terminated texts owned by
 * the library, read only during the call (a null pointer counts as empty
 * text). `kind`: 1 progress (file and line), 2 information, 3 warning,
 * 4 error, 5 fatal error; any other kind is shown as plain text.
 *
 * The parameter block is 2340 bytes, little-endian. On a 64-bit build the
 * callback address takes the 8 bytes at offsets 8 to 15; on a 32-bit build it
 * takes offsets 8 to 11 and offset 12 holds a 32-bit 0. Text slots hold at
 * most 255 characters and a terminating NUL. Bytes the caller does not set
 * are 0.
 *
 * Long texts: the 256-byte slots limit every path and list to 255
 * characters. A library that exports KPTEXTFORM, and returns KP_LONG_TEXTS
 * from it, takes the long form instead: its main entry gets a
 * KpCompileParamsLong, which begins with the designed block (each slot holds
 * its text when the text fits, and is empty otherwise) and then gives the
 * five texts of the request whole, of any length; bytes 20 to 23 of the
 * designed part then hold KP_LONG_FORM_MARK (little-endian), so that a main
 * entry can tell the two forms apart. KPTEXTFORM is called once,
 * right after the library was loaded. A library without it gets the designed
 * block, and a request whose texts do not fit is not handed to it.
 */
#ifndef QXORVEL_KP_PLUGIN_H
#define QXORVEL_KP_PLUGIN_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define KP_TEXT_SLOT 256
#define KP_PARAMS_SIZE 2340
#define KP_RESULT_SIZE 16
#define KP_PASCAL_REQUEST 201
#define KP_LONG_TEXTS 2
#define KP_LONG_PARAMS_SIZE 2424
#define KP_LONG_FORM_MARK 0x324C504Bu /* "KPL2" */

typedef void (*KpMessageCallback)(const char* msg, const char* file_name, int32_t kind,
                                  int32_t line, int32_t column);
typedef int32_t (*KpInvokeEntry)(void* params, void* result);
typedef void (*KpLoadDllEntry)(const unsigned char* dir);
typedef void (*KpFreeDllEntry)(void);
typedef void (*KpBreakEntry)(void);
typedef int32_t (*KpTextFormEntry)(void);

#pragma pack(push, 4)
typedef struct KpCompileParams {
  uint8_t reserved_0[4];
  int32_t request;            /* 4: 201 for a Pascal compile, 0 for resources */
  KpMessageCallback callback; /* 8 */
#if UINTPTR_MAX == 0xFFFFFFFFu
  int32_t zero_12; /* 12: 0 */
#endif
  int32_t zero_16;                     /* 16: 0 */
  uint8_t reserved_20[12];             /* 20 */
  char source[KP_TEXT_SLOT];           /* 32: source file */
  char lib_dirs[KP_TEXT_SLOT];         /* 288: library directories, ";"-separated */
  char out_dir[KP_TEXT_SLOT];          /* 544: output directory */
  char text_800[KP_TEXT_SLOT];         /* 800: empty text */
  uint8_t reserved_1056[KP_TEXT_SLOT]; /* 1056 */
  char options[KP_TEXT_SLOT];          /* 1312: option string */
  char text_1568[KP_TEXT_SLOT];        /* 1568: empty text */
  char inc_src_dirs[KP_TEXT_SLOT];     /* 1824: include and source directories */
  uint8_t reserved_2080[260];          /* 2080 */
} KpCompileParams;

/* A whole text of the long form: a NUL-terminated text owned by the caller,
 * valid only for the call; `length` does not count the NUL. The address takes
 * 8 bytes on every build, so the layout is the same on 32 and 64 bits. */
typedef struct KpLongText {
  uint64_t address; /* const char* */
  uint64_t length;
} KpLongText;

typedef struct KpCompileParamsLong {
  KpCompileParams block;   /* 0: the designed block */
  uint32_t size;           /* 2340: KP_LONG_PARAMS_SIZE */
  KpLongText source;       /* 2344 */
  KpLongText lib_dirs;     /* 2360 */
  KpLongText out_dir;      /* 2376 */
  KpLongText options;      /* 2392 */
  KpLongText inc_src_dirs; /* 2408 */
} KpCompileParamsLong;

typedef struct KpCompileResult {
  int32_t failed; /* set to 1 by the caller when the main entry raised an error */
  uint8_t reserved[12];
} KpCompileResult;
#pragma pack(pop)

#ifdef __cplusplus
#define KP_STATIC_ASSERT(cond, msg) static_assert(cond, msg)
#else
#define KP_STATIC_ASSERT(cond, msg) _Static_assert(cond, msg)
#endif

KP_STATIC_ASSERT(offsetof(KpCompileParams, request) == 4, "request at 4");
KP_STATIC_ASSERT(offsetof(KpCompileParams, callback) == 8, "callback at 8");
#if UINTPTR_MAX == 0xFFFFFFFFu
KP_STATIC_ASSERT(offsetof(KpCompileParams, zero_12) == 12, "zero at 12");
#endif
KP_STATIC_ASSERT(offsetof(KpCompileParams, zero_16) == 16, "zero at 16");
KP_STATIC_ASSERT(offsetof(KpCompileParams, reserved_20) == 20, "reserved at 20");
KP_STATIC_ASSERT(offsetof(KpCompileParams, source) == 32, "source at 32");
KP_STATIC_ASSERT(offsetof(KpCompileParams, lib_dirs) == 288, "lib_dirs at 288");
KP_STATIC_ASSERT(offsetof(KpCompileParams, out_dir) == 544, "out_dir at 544");
KP_STATIC_ASSERT(offsetof(KpCompileParams, text_800) == 800, "text at 800");
KP_STATIC_ASSERT(offsetof(KpCompileParams, reserved_1056) == 1056, "reserved at 1056");
KP_STATIC_ASSERT(offsetof(KpCompileParams, options) == 1312, "options at 1312");
KP_STATIC_ASSERT(offsetof(KpCompileParams, text_1568) == 1568, "text at 1568");
KP_STATIC_ASSERT(offsetof(KpCompileParams, inc_src_dirs) == 1824, "inc_src_dirs at 1824");
KP_STATIC_ASSERT(offsetof(KpCompileParams, reserved_2080) == 2080, "reserved at 2080");
KP_STATIC_ASSERT(sizeof(KpCompileParams) == KP_PARAMS_SIZE, "block is 2340 bytes");
KP_STATIC_ASSERT(offsetof(KpCompileParamsLong, size) == 2340, "size at 2340");
KP_STATIC_ASSERT(offsetof(KpCompileParamsLong, source) == 2344, "long source at 2344");
KP_STATIC_ASSERT(offsetof(KpCompileParamsLong, lib_dirs) == 2360, "long lib_dirs at 2360");
KP_STATIC_ASSERT(offsetof(KpCompileParamsLong, out_dir) == 2376, "long out_dir at 2376");
KP_STATIC_ASSERT(offsetof(KpCompileParamsLong, options) == 2392, "long options at 2392");
KP_STATIC_ASSERT(offsetof(KpCompileParamsLong, inc_src_dirs) == 2408, "long inc_src_dirs at 2408");
KP_STATIC_ASSERT(sizeof(KpLongText) == 16, "a long text is 16 bytes");
KP_STATIC_ASSERT(sizeof(KpCompileParamsLong) == KP_LONG_PARAMS_SIZE, "long block is 2424 bytes");
KP_STATIC_ASSERT(offsetof(KpCompileResult, failed) == 0, "failed at 0");
KP_STATIC_ASSERT(sizeof(KpCompileResult) == KP_RESULT_SIZE, "result is 16 bytes");

#ifdef __cplusplus
}
#endif

#endif /* QXORVEL_KP_PLUGIN_H */
