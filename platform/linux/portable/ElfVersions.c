#include "platform/linux/portable/ElfVersions.h"

#include <elf.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

static int inside(size_t size, Elf64_Off offset, size_t length)
{
    return offset <= size && length <= size - offset;
}

/* Counts the names first (`names` NULL), then fills them in. */
static size_t walk(const unsigned char* data, size_t size, const Elf64_Shdr* verdef, const Elf64_Shdr* strings,
                   char** names, char* storage, size_t* bytes)
{
    size_t count = 0;
    Elf64_Off offset = verdef->sh_offset;
    const Elf64_Off end = verdef->sh_offset + verdef->sh_size;
    for (unsigned guard = 0; guard < 65536 && inside(size, offset, sizeof(Elf64_Verdef)) && offset < end; ++guard) {
        Elf64_Verdef definition;
        memcpy(&definition, data + offset, sizeof definition);
        if (!(definition.vd_flags & VER_FLG_BASE) && definition.vd_cnt > 0 &&
            inside(size, offset + definition.vd_aux, sizeof(Elf64_Verdaux))) {
            Elf64_Verdaux aux;
            memcpy(&aux, data + offset + definition.vd_aux, sizeof aux);
            const Elf64_Off name = strings->sh_offset + aux.vda_name;
            if (aux.vda_name < strings->sh_size && name < size) {
                const size_t limit = (size_t)(strings->sh_offset + strings->sh_size - name);
                const size_t length = strnlen((const char*)data + name, limit);
                if (length < limit) {
                    *bytes += length + 1;
                    if (names) {
                        memcpy(storage, data + name, length + 1);
                        names[count] = storage;
                        storage += length + 1;
                    }
                    ++count;
                }
            }
        }
        if (definition.vd_next == 0) break;
        offset += definition.vd_next;
    }
    return count;
}

int vesk_elf_versions(const char* path, VeskElfVersions* out)
{
    memset(out, 0, sizeof *out);
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    const off_t length = lseek(fd, 0, SEEK_END);
    if (length < (off_t)sizeof(Elf64_Ehdr)) {
        close(fd);
        return -1;
    }
    const size_t size = (size_t)length;
    void* mapped = mmap(NULL, size, PROT_READ, MAP_PRIVATE, fd, 0);
    close(fd);
    if (mapped == MAP_FAILED) return -1;
    const unsigned char* data = mapped;
    int result = -1;
    Elf64_Ehdr header;
    memcpy(&header, data, sizeof header);
    if (memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64 ||
        header.e_machine != EM_X86_64 || header.e_shentsize != sizeof(Elf64_Shdr) ||
        !inside(size, header.e_shoff, (size_t)header.e_shnum * sizeof(Elf64_Shdr)))
        goto done;
    result = 0;
    for (unsigned i = 0; i < header.e_shnum; ++i) {
        Elf64_Shdr section;
        memcpy(&section, data + header.e_shoff + i * sizeof section, sizeof section);
        if (section.sh_type != SHT_GNU_verdef || section.sh_link >= header.e_shnum) continue;
        Elf64_Shdr strings;
        memcpy(&strings, data + header.e_shoff + section.sh_link * sizeof strings, sizeof strings);
        if (!inside(size, section.sh_offset, section.sh_size) || !inside(size, strings.sh_offset, strings.sh_size))
            break;
        size_t bytes = 0;
        const size_t count = walk(data, size, &section, &strings, NULL, NULL, &bytes);
        out->names = calloc(count + 1, sizeof *out->names);
        out->storage = malloc(bytes + 1);
        if (!out->names || !out->storage) {
            vesk_elf_versions_free(out);
            result = -1;
            break;
        }
        bytes = 0;
        out->count = walk(data, size, &section, &strings, out->names, out->storage, &bytes);
        break;
    }
done:
    munmap(mapped, size);
    return result;
}

void vesk_elf_versions_free(VeskElfVersions* versions)
{
    free(versions->names);
    free(versions->storage);
    memset(versions, 0, sizeof *versions);
}
