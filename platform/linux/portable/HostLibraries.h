/* Where the system's own copy of a shared library is: the folders of the
 * LD_LIBRARY_PATH the player started with, the loader's cache, then the
 * usual library folders, as the dynamic loader itself looks. */
#ifndef VESK_HOST_LIBRARIES_H
#define VESK_HOST_LIBRARIES_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct {
    char* cache;       /* /etc/ld.so.cache, mapped, or NULL */
    size_t cache_size;
    const char** folders; /* the player's LD_LIBRARY_PATH, then the usual folders */
    size_t folder_count;
    char* storage;
} VeskHostLibraries;

/* `library_path` is the LD_LIBRARY_PATH to search first (NULL for none);
 * `cache_path` the loader's cache (NULL for /etc/ld.so.cache). */
void vesk_host_libraries_open(VeskHostLibraries* host, const char* library_path, const char* cache_path);
void vesk_host_libraries_close(VeskHostLibraries* host);

/* Writes the path of the host's x86-64 copy of `soname` into `path`
 * (`size` bytes) and returns 0, or -1 when the host has none. */
int vesk_host_library(const VeskHostLibraries* host, const char* soname, char* path, size_t size);

#ifdef __cplusplus
}
#endif

#endif
