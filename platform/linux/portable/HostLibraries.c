/*
 * Finds the host's copy of a shared library by name. vesk_host_libraries_open() maps the loader's
 * cache and builds one folder list, the caller's folders first and the usual ones last;
 * vesk_host_library() then searches the first group, the cache and the rest, in that order. A
 * candidate counts only after usable() has read its header, so a stale cache entry or a copy for
 * another machine is passed over. A missing cache just shortens the search.
 */
#include "platform/linux/portable/HostLibraries.h"

#include <elf.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

/* The loader's cache format since glibc 2.32 (and beside the old one before). */
static const char cache_magic[] = "glibc-ld.so.cache1.1";
enum { cache_header_size = 48, cache_entry_size = 24, libc6_x86_64 = 0x0303 };

static const char* const usual_folders[] = {"/lib/x86_64-linux-gnu", "/usr/lib/x86_64-linux-gnu", "/lib64",
                                            "/usr/lib64", "/lib", "/usr/lib", "/usr/local/lib"};

void vesk_host_libraries_open(VeskHostLibraries* host, const char* library_path, const char* cache_path)
{
    memset(host, 0, sizeof *host);
    const int fd = open(cache_path ? cache_path : "/etc/ld.so.cache", O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        const off_t length = lseek(fd, 0, SEEK_END);
        if (length > 0) {
            void* mapped = mmap(NULL, (size_t)length, PROT_READ, MAP_PRIVATE, fd, 0);
            if (mapped != MAP_FAILED) {
                host->cache = mapped;
                host->cache_size = (size_t)length;
            }
        }
        close(fd);
    }
    const size_t usual = sizeof usual_folders / sizeof *usual_folders;
    const size_t text = library_path ? strlen(library_path) + 1 : 1;
    /* An upper bound: "/a:b:/c" has two separators, which makes 7 + 1 + 2 = 10 slots, though "b"
       is relative and only 9 get used. */
    size_t parts = usual + 1;
    for (const char* c = library_path; c && *c; ++c) parts += *c == ':' || *c == ';';
    host->folders = calloc(parts + 1, sizeof *host->folders);
    host->storage = malloc(text);
    /* folder_count is still 0 here, so lookups go to the cache alone; closing frees whichever
       block was made. */
    if (!host->folders || !host->storage) return;
    memcpy(host->storage, library_path ? library_path : "", text);
    for (char* part = host->storage; part;) {
        char* end = strpbrk(part, ":;");
        if (end) *end = '\0';
        /* An empty entry means the working folder to the loader: nothing of the host's. */
        if (*part == '/') host->folders[host->folder_count++] = part;
        part = end ? end + 1 : NULL;
    }
    for (size_t i = 0; i < usual; ++i) host->folders[host->folder_count++] = usual_folders[i];
}

void vesk_host_libraries_close(VeskHostLibraries* host)
{
    if (host->cache) munmap(host->cache, host->cache_size);
    free((void*)host->folders);
    free(host->storage);
    memset(host, 0, sizeof *host);
}

/* Whether `path` is an x86-64 ELF shared object. */
static int usable(const char* path)
{
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    /* 20 bytes reach just past the machine field, which sits at 18 and 19 with its low byte first. */
    unsigned char header[20];
    const ssize_t got = read(fd, header, sizeof header);
    close(fd);
    return got == (ssize_t)sizeof header && memcmp(header, ELFMAG, SELFMAG) == 0 && header[EI_CLASS] == ELFCLASS64 &&
           header[18] == EM_X86_64 && header[19] == 0;
}

static int in_folder(const char* folder, const char* soname, char* path, size_t size)
{
    const int written = snprintf(path, size, "%s/%s", folder, soname);
    /* snprintf returns the length it wanted to write, so a path cut short to fit is refused rather
       than tested. */
    return written > 0 && (size_t)written < size && usable(path);
}

/* The cache's entry for `soname`: offsets count from the new format's header. */
static int in_cache(const VeskHostLibraries* host, const char* soname, char* path, size_t size)
{
    if (!host->cache) return 0;
    const char* base = NULL;
    const size_t magic = sizeof cache_magic - 1;
    for (size_t offset = 0; offset + cache_header_size <= host->cache_size; ++offset) {
        if (memcmp(host->cache + offset, cache_magic, magic) == 0) {
            base = host->cache + offset;
            break;
        }
        /* The new format sits at the start, or right after the old one's table. */
        if (offset > 0 && offset > (1u << 20)) break;
    }
    if (!base) return 0;
    const size_t available = host->cache_size - (size_t)(base - host->cache);
    uint32_t count;
    memcpy(&count, base + 20, sizeof count);
    /* Dividing avoids an overflow and keeps the entries inside the mapping: with 100 bytes
       available, (100 - 48) / 24 is 2, so a count of 3 is refused. */
    if (count > (available - cache_header_size) / cache_entry_size) return 0;
    for (uint32_t i = 0; i < count; ++i) {
        const char* entry = base + cache_header_size + (size_t)i * cache_entry_size;
        int32_t flags;
        uint32_t key, value;
        memcpy(&flags, entry, sizeof flags);
        memcpy(&key, entry + 4, sizeof key);
        memcpy(&value, entry + 8, sizeof value);
        if (flags != libc6_x86_64 || key >= available || value >= available) continue;
        if (strncmp(base + key, soname, available - key) != 0) continue;
        /* A path with no terminator before the end of the mapping, or too long for the caller's
           buffer, is skipped. */
        const size_t length = strnlen(base + value, available - value);
        if (length == available - value || length + 1 > size) continue;
        memcpy(path, base + value, length + 1);
        if (usable(path)) return 1;
    }
    return 0;
}

/* `path` is overwritten while candidates are tested, so its content has a meaning only when 0 is
   returned. */
int vesk_host_library(const VeskHostLibraries* host, const char* soname, char* path, size_t size)
{
    size_t i = 0;
    /* The usual folders are the last 7 entries. With 9 folders the first loop tries 0 and 1 and
       leaves i at 2, where the loop after the cache goes on. */
    const size_t usual = sizeof usual_folders / sizeof *usual_folders;
    /* The player's own folders first, as the loader searches them. */
    for (; i + usual < host->folder_count; ++i)
        if (in_folder(host->folders[i], soname, path, size)) return 0;
    if (in_cache(host, soname, path, size)) return 0;
    for (; i < host->folder_count; ++i)
        if (in_folder(host->folders[i], soname, path, size)) return 0;
    return -1;
}
