/* The symbol versions a shared library defines (its GNU version
 * definitions), which tell how new one copy is against another. */
#ifndef VESK_ELF_VERSIONS_H
#define VESK_ELF_VERSIONS_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct {
    char** names;   /* the version names, the library's own base entry left out */
    size_t count;
    char* storage;  /* holds the names */
} VeskElfVersions;

/* Reads the version definitions of the x86-64 ELF file at `path`. Returns 0,
 * or -1 when it is not such a file or cannot be read (`out` is then empty). */
int vesk_elf_versions(const char* path, VeskElfVersions* out);

void vesk_elf_versions_free(VeskElfVersions* versions);

#ifdef __cplusplus
}
#endif

#endif
