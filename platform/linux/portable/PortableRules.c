#include "platform/linux/portable/PortableRules.h"

#include <stdlib.h>
#include <string.h>

static int is_digit(char c) { return c >= '0' && c <= '9'; }

int vesk_compare_versions(const char* a, const char* b)
{
    while (*a || *b) {
        if (is_digit(*a) && is_digit(*b)) {
            while (*a == '0') ++a;
            while (*b == '0') ++b;
            size_t la = 0, lb = 0;
            while (is_digit(a[la])) ++la;
            while (is_digit(b[lb])) ++lb;
            if (la != lb) return la < lb ? -1 : 1;
            const int digits = strncmp(a, b, la);
            if (digits != 0) return digits;
            a += la;
            b += lb;
            continue;
        }
        /* A missing part is older than any part: "1.2" < "1.2.1". */
        if (!*a) return -1;
        if (!*b) return 1;
        if (*a != *b) {
            if (*a == '.') return 1;
            if (*b == '.') return -1;
            return (unsigned char)*a < (unsigned char)*b ? -1 : 1;
        }
        ++a;
        ++b;
    }
    return 0;
}

const char* vesk_file_version(const char* file_name)
{
    const char* found = strstr(file_name, ".so.");
    if (!found) return "";
    /* The last ".so." names the library ("libfoo.so.bar.so.1" is unusual but possible). */
    for (const char* next; (next = strstr(found + 1, ".so.")) != NULL;) found = next;
    return found + 4;
}

const char* vesk_highest_glibc(const char* const* names, size_t count)
{
    const char* best = NULL;
    for (size_t i = 0; i < count; ++i) {
        if (strncmp(names[i], "GLIBC_", 6) != 0 || !is_digit(names[i][6])) continue;
        if (!best || vesk_compare_versions(names[i] + 6, best + 6) > 0) best = names[i];
    }
    return best;
}

const char* vesk_glibc_release(const char* data, size_t length, char* out, size_t size)
{
    static const char banner[] = "release version ";
    const size_t banner_length = sizeof banner - 1;
    for (const char* at = data; length >= banner_length && at <= data + length - banner_length;) {
        const char* found = memchr(at, 'r', (size_t)(data + length - banner_length - at) + 1);
        if (!found) break;
        if (memcmp(found, banner, banner_length) == 0) {
            const char* version = found + banner_length;
            size_t n = 0;
            while (version + n < data + length && n + 1 < size &&
                   (is_digit(version[n]) || (version[n] == '.' && version + n + 1 < data + length &&
                                             is_digit(version[n + 1]))))
                ++n;
            if (n > 0 && is_digit(version[0])) {
                memcpy(out, version, n);
                out[n] = '\0';
                return out;
            }
        }
        at = found + 1;
    }
    return NULL;
}

static int defines(const VeskLibraryCopy* copy, const char* version)
{
    for (size_t i = 0; i < copy->version_count; ++i)
        if (strcmp(copy->versions[i], version) == 0) return 1;
    return 0;
}

/* A library's private version ("GLIBC_PRIVATE", "LIBDBUS_PRIVATE_1.14.10")
 * serves only its own package's programs and changes with every release. */
static int is_private(const char* version) { return strstr(version, "PRIVATE") != NULL; }

int vesk_host_copy_wins(const VeskLibraryCopy* host, const VeskLibraryCopy* bundled)
{
    for (size_t i = 0; i < bundled->version_count; ++i)
        if (!is_private(bundled->versions[i]) && !defines(host, bundled->versions[i])) return 0;
    for (size_t i = 0; i < host->version_count; ++i)
        if (!is_private(host->versions[i]) && !defines(bundled, host->versions[i])) return 1;
    return vesk_compare_versions(vesk_file_version(host->file_name), vesk_file_version(bundled->file_name)) >= 0;
}

/* The value of `name` in `environment`, or NULL. */
static const char* lookup(char* const* environment, const char* name, size_t length)
{
    for (char* const* entry = environment; *entry; ++entry)
        if (strncmp(*entry, name, length) == 0 && (*entry)[length] == '=') return *entry + length + 1;
    return NULL;
}

/* Whether `list` (colon-separated) holds the `length` characters at `name`. */
static int listed(const char* list, const char* name, size_t length)
{
    while (*list) {
        const char* end = strchr(list, ':');
        const size_t part = end ? (size_t)(end - list) : strlen(list);
        if (part == length && strncmp(list, name, length) == 0) return 1;
        if (!end) break;
        list = end + 1;
    }
    return 0;
}

char** vesk_restored_environment(char* const* environment, char** storage)
{
    *storage = NULL;
    const size_t set_length = strlen(VESK_PORTABLE_SET);
    const size_t was_length = strlen(VESK_PORTABLE_WAS_PREFIX);
    const char* set = lookup(environment, VESK_PORTABLE_SET, set_length);
    if (!set) set = "";

    size_t entries = 0;
    size_t bytes = 1;
    for (char* const* entry = environment; *entry; ++entry) {
        ++entries;
        if (strncmp(*entry, VESK_PORTABLE_WAS_PREFIX, was_length) == 0) bytes += strlen(*entry) + 1;
    }
    char** result = (char**)malloc((entries + 1) * sizeof *result);
    char* text = (char*)malloc(bytes);
    if (!result || !text) {
        free(result);
        free(text);
        return NULL;
    }
    size_t kept = 0;
    char* cursor = text;
    for (char* const* entry = environment; *entry; ++entry) {
        const char* equals = strchr(*entry, '=');
        const size_t name_length = equals ? (size_t)(equals - *entry) : strlen(*entry);
        if (name_length == set_length && strncmp(*entry, VESK_PORTABLE_SET, set_length) == 0) continue;
        if (strncmp(*entry, VESK_PORTABLE_WAS_PREFIX, was_length) == 0) {
            /* A recorded value comes back under its own name, if the launcher set that name. */
            const char* name = *entry + was_length;
            const size_t length = name_length - was_length;
            if (!equals || !listed(set, name, length)) continue;
            memcpy(cursor, name, strlen(name) + 1);
            result[kept++] = cursor;
            cursor += strlen(name) + 1;
            continue;
        }
        if (listed(set, *entry, name_length)) continue;
        result[kept++] = *entry;
    }
    result[kept] = NULL;
    *storage = text;
    return result;
}

char* vesk_fill_template(const char* text, const char* runtime, int system_fonts)
{
    static const char place[] = "@RUNTIME@";
    static const char condition[] = "@WITHOUT_SYSTEM_FONTS@";
    size_t marks = 0;
    for (const char* at = text; (at = strstr(at, place)) != NULL; at += sizeof place - 1) ++marks;
    char* out = (char*)malloc(strlen(text) + marks * strlen(runtime) + 1);
    if (!out) return NULL;
    char* cursor = out;
    for (const char* line = text; *line;) {
        const char* end = strchr(line, '\n');
        const size_t length = end ? (size_t)(end - line) + 1 : strlen(line);
        const char* mark = NULL;
        for (const char* at = line; at + sizeof condition - 1 <= line + length; ++at)
            if (memcmp(at, condition, sizeof condition - 1) == 0) {
                mark = at;
                break;
            }
        if (!(mark && system_fonts)) {
            for (const char* at = line; at < line + length;) {
                if (mark && at == mark) {
                    at += sizeof condition - 1;
                    continue;
                }
                if ((size_t)(line + length - at) >= sizeof place - 1 && memcmp(at, place, sizeof place - 1) == 0) {
                    memcpy(cursor, runtime, strlen(runtime));
                    cursor += strlen(runtime);
                    at += sizeof place - 1;
                    continue;
                }
                *cursor++ = *at++;
            }
        }
        line += length;
    }
    *cursor = '\0';
    return out;
}
