/* The rules of a portable copy's start, kept free of any system call so the
 * launcher and the shell share them and tests can drive them. Plain C: the
 * launcher is built as a static C program that runs on any x86-64 Linux. */
#ifndef VESK_PORTABLE_RULES_H
#define VESK_PORTABLE_RULES_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Names the launcher records: the variables it set, colon-separated, and
 * for each one that had a value before, that value under this prefix. */
#define VESK_PORTABLE_SET "VESK_PORTABLE_SET"
#define VESK_PORTABLE_WAS_PREFIX "VESK_PORTABLE_WAS_"

/* Dotted versions compared part by part, numbers as numbers ("2.9" < "2.10",
 * "1.2" < "1.2.1"); what follows a part's digits compares as text. Returns
 * <0, 0 or >0. */
int vesk_compare_versions(const char* a, const char* b);

/* The version in a library's file name: what follows ".so." ("6.0.30" of
 * "libstdc++.so.6.0.30"), or "" when there is none. */
const char* vesk_file_version(const char* file_name);

/* The highest "GLIBC_x.y" among `count` symbol version names, or NULL. */
const char* vesk_highest_glibc(const char* const* names, size_t count);

/* The release in the C library's banner ("... release version 2.31."),
 * written to `out` (`size` bytes); NULL when `data` holds none. */
const char* vesk_glibc_release(const char* data, size_t length, char* out, size_t size);

/* A runtime file that names the runtime's place, filled in: "@RUNTIME@"
 * becomes `runtime`; a line holding "@WITHOUT_SYSTEM_FONTS@" stays (without
 * the mark) only when the system has no font configuration of its own, so
 * the bundled rules are not read twice. A new string (free()), or NULL. */
char* vesk_fill_template(const char* text, const char* runtime, int system_fonts);

/* One copy of a library: its real file name and the symbol versions it defines. */
typedef struct {
    const char* file_name;
    const char* const* versions;
    size_t version_count;
} VeskLibraryCopy;

/* Whether the host's copy serves everything the bundled copy would: it
 * defines every symbol version the bundled one does and is not older by its
 * file name. A host copy that defines versions the bundled one lacks is
 * newer whatever its file name says. Private versions (named "...PRIVATE...")
 * do not count: they belong to the library's own package. */
int vesk_host_copy_wins(const VeskLibraryCopy* host, const VeskLibraryCopy* bundled);

/* The environment a program the shell starts should get: every variable
 * the launcher set back to what it was before (or gone), and the records
 * themselves gone. Returns a new NULL-terminated array of pointers into
 * `environment` and into `storage` (caller frees both with free()); NULL
 * when memory runs out. */
char** vesk_restored_environment(char* const* environment, char** storage);

#ifdef __cplusplus
}
#endif

#endif
