/*
 * Collects the version names an x86-64 ELF library defines, going from its section headers to the
 * version definitions and their string table. vesk_elf_versions() walks the definitions while
 * append() gathers the names in one growing block. Until the walk ends, names[] holds offsets and
 * not pointers. A failure leaves an empty result; after a success the caller releases it with
 * vesk_elf_versions_free().
 */
#include "platform/linux/portable/ElfVersions.h"

#include <elf.h>
#include <stdint.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

/* Read piece by piece: mapping a whole library (the engine's is 100 MB)
 * would cost more than the few hundred bytes asked for. */
enum { max_definitions = 4096, max_name = 256 };

/* A short read counts as failure, so a truncated file never leaves part of the buffer unset but
   used. */
static int read_at(int fd, void* buffer, size_t length, Elf64_Off offset)
{
    return pread(fd, buffer, length, (off_t)offset) == (ssize_t)length ? 0 : -1;
}

static int append(VeskElfVersions* out, size_t* capacity, size_t* used, const char* name)
{
    const size_t length = strlen(name) + 1;
    if (out->count + 1 >= *capacity) {
        char** bigger = realloc(out->names, (*capacity *= 2) * sizeof *bigger);
        if (!bigger) return -1;
        out->names = bigger;
    }
    /* Names point into storage, which may move: keep offsets until the end. */
    char* grown = realloc(out->storage, *used + length);
    if (!grown) return -1;
    out->storage = grown;
    memcpy(out->storage + *used, name, length);
    /* With "GLIBC_2.2.5" stored first (12 bytes with its terminator), the next name is recorded as
       offset 12. */
    out->names[out->count++] = (char*)(uintptr_t)*used;
    *used += length;
    return 0;
}

int vesk_elf_versions(const char* path, VeskElfVersions* out)
{
    memset(out, 0, sizeof *out);
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    int result = -1;
    size_t capacity = 16, used = 0;
    Elf64_Ehdr header;
    if (read_at(fd, &header, sizeof header, 0) != 0 || memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 ||
        header.e_ident[EI_CLASS] != ELFCLASS64 || header.e_machine != EM_X86_64 ||
        header.e_shentsize != sizeof(Elf64_Shdr))
        goto done;
    out->names = malloc(capacity * sizeof *out->names);
    if (!out->names || header.e_shnum == 0) goto done;
    /* The section table, then the version definitions, each in one read. */
    Elf64_Shdr* sections = malloc((size_t)header.e_shnum * sizeof *sections);
    if (!sections || read_at(fd, sections, (size_t)header.e_shnum * sizeof *sections, header.e_shoff) != 0) {
        free(sections);
        goto done;
    }
    /* From here on, a file without version definitions is a success with count 0. */
    result = 0;
    for (unsigned i = 0; i < header.e_shnum; ++i) {
        const Elf64_Shdr* section = &sections[i];
        if (section->sh_type != SHT_GNU_verdef) continue;
        /* sh_link picks the string table, so it must index the section table; the 1 MiB limit
           keeps a bad size from causing a huge allocation. */
        if (section->sh_link >= header.e_shnum || section->sh_size > (1u << 20)) {
            result = -1;
            break;
        }
        const Elf64_Shdr* strings = &sections[section->sh_link];
        unsigned char* table = malloc(section->sh_size ? section->sh_size : 1);
        if (!table || read_at(fd, table, section->sh_size, section->sh_offset) != 0) {
            free(table);
            result = -1;
            break;
        }
        size_t offset = 0;
        /* The size test keeps each copy inside the table, and the cap bounds a long chain of tiny
           vd_next steps. */
        for (unsigned n = 0; n < max_definitions && offset + sizeof(Elf64_Verdef) <= section->sh_size; ++n) {
            Elf64_Verdef definition;
            memcpy(&definition, table + offset, sizeof definition);
            Elf64_Verdaux aux;
            /* The base entry names the library itself, not a version. Only the first auxiliary
               record is read: it holds the version's own name, later ones its parents. */
            if (!(definition.vd_flags & VER_FLG_BASE) && definition.vd_cnt > 0 &&
                offset + definition.vd_aux + sizeof aux <= section->sh_size) {
                memcpy(&aux, table + offset + definition.vd_aux, sizeof aux);
                char name[max_name];
                const ssize_t got = aux.vda_name < strings->sh_size
                                        ? pread(fd, name, sizeof name, (off_t)(strings->sh_offset + aux.vda_name))
                                        : -1;
                /* A name that cannot be read, or has no terminator within the 256 bytes, is
                   skipped; running out of memory fails the whole call. */
                if (got > 0 && memchr(name, '\0', (size_t)got) && append(out, &capacity, &used, name) != 0) {
                    result = -1;
                    break;
                }
            }
            if (definition.vd_next == 0) break;
            offset += definition.vd_next;
        }
        free(table);
        break;
    }
    free(sections);
    /* Offsets into storage become pointers now that it no longer moves. */
    for (size_t i = 0; i < out->count; ++i) out->names[i] = out->storage + (uintptr_t)out->names[i];
done:
    close(fd);
    /* This works while names[] still holds offsets, as it frees the two blocks and not single
       names. */
    if (result != 0) vesk_elf_versions_free(out);
    return result;
}

void vesk_elf_versions_free(VeskElfVersions* versions)
{
    free(versions->names);
    free(versions->storage);
    memset(versions, 0, sizeof *versions);
}
