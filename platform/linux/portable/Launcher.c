/* The start of a portable copy: runs before any library of the toolkit or the
 * engine is loaded, so it can say in one line why a system cannot run the
 * game and set up where the bundled runtime's libraries and data are found.
 * Built static, so it starts on any x86-64 Linux whatever its C library.
 *
 *   Korrowan/korrowan                  hands over to the bundle's own copy
 *   Korrowan/Korrowan.app/korrowan     this program
 *   Korrowan/Korrowan.app/korrowan-shell, runtime/   the shell and its runtime
 */
#include <errno.h>
#include <limits.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/linux/portable/ElfVersions.h"
#include "platform/linux/portable/HostLibraries.h"
#include "platform/linux/portable/PortableRules.h"

extern char** environ;

enum { max_libraries = 1024, max_variables = 32 };

/* Where each distribution keeps its CA bundle: Debian, Ubuntu, Arch and
 * SteamOS; Fedora; openSUSE; others. */
static const char* const ca_files[] = {"/etc/ssl/certs/ca-certificates.crt", "/etc/pki/tls/certs/ca-bundle.crt",
                                       "/etc/ssl/ca-bundle.pem", "/etc/pki/tls/cacert.pem", "/etc/ssl/cert.pem"};

__attribute__((format(printf, 1, 2), noreturn)) static void fail(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    fputs("korrowan: ", stderr);
    vfprintf(stderr, format, arguments);
    fputc('\n', stderr);
    va_end(arguments);
    exit(1);
}

static char* joined(const char* a, const char* b)
{
    const size_t la = strlen(a), lb = strlen(b);
    char* out = malloc(la + lb + 1);
    if (!out) fail("out of memory");
    memcpy(out, a, la);
    memcpy(out + la, b, lb + 1);
    return out;
}

static char* read_text(const char* path)
{
    FILE* file = fopen(path, "re");
    if (!file) return NULL;
    size_t size = 0, capacity = 65536;
    char* text = malloc(capacity);
    for (size_t got; text && (got = fread(text + size, 1, capacity - size - 1, file)) > 0;) {
        size += got;
        if (capacity - size < 2) {
            char* bigger = realloc(text, capacity *= 2);
            if (!bigger) free(text);
            text = bigger;
        }
    }
    fclose(file);
    if (text) text[size] = '\0';
    return text;
}

/* The environment being built for the shell. */
static char** env;
static size_t env_count;
static char* set_names;

static const char* env_get(const char* name)
{
    const size_t length = strlen(name);
    for (size_t i = 0; i < env_count; ++i)
        if (strncmp(env[i], name, length) == 0 && env[i][length] == '=') return env[i] + length + 1;
    return NULL;
}

static void env_put(const char* name, const char* value)
{
    const size_t length = strlen(name);
    char* entry = malloc(length + strlen(value) + 2);
    if (!entry) fail("out of memory");
    sprintf(entry, "%s=%s", name, value);
    for (size_t i = 0; i < env_count; ++i)
        if (strncmp(env[i], name, length) == 0 && env[i][length] == '=') {
            env[i] = entry;
            return;
        }
    env[env_count++] = entry;
    env[env_count] = NULL;
}

/* Sets a variable for the shell and records what it was, so programs the
 * shell starts get the player's own value back. */
static void portable_put(const char* name, const char* value)
{
    const char* before = env_get(name);
    if (before) {
        char* record = joined(VESK_PORTABLE_WAS_PREFIX, name);
        env_put(record, before);
        free(record);
    }
    env_put(name, value);
    char* names = set_names ? joined(set_names, ":") : NULL;
    char* grown = joined(names ? names : "", name);
    free(names);
    free(set_names);
    set_names = grown;
}

static int exists(const char* path) { return access(path, F_OK) == 0; }

static void make_folders(char* path)
{
    for (char* slash = path + 1; (slash = strchr(slash, '/')); ++slash) {
        *slash = '\0';
        mkdir(path, 0700);
        *slash = '/';
    }
    mkdir(path, 0700);
}

typedef struct {
    char* soname;
    char* file_name;
    char* group;
    const char** versions;
    size_t version_count;
    int bundled;
} Library;

/* runtime/libraries: "soname<TAB>file name<TAB>group<TAB>versions,comma,separated" per line. */
static size_t read_libraries(const char* runtime, Library* libraries)
{
    char* path = joined(runtime, "/libraries");
    char* text = read_text(path);
    if (!text) fail("the bundled runtime is incomplete (%s: %s)", path, strerror(errno));
    free(path);
    size_t count = 0;
    for (char* line = text; line && *line && count < max_libraries;) {
        char* end = strchr(line, '\n');
        if (end) *end = '\0';
        char* fields[4] = {line, NULL, NULL, NULL};
        for (int i = 1; i < 4 && fields[i - 1]; ++i) {
            char* tab = strchr(fields[i - 1], '\t');
            if (tab) *tab = '\0';
            fields[i] = tab ? tab + 1 : NULL;
        }
        if (fields[2]) {
            Library* library = &libraries[count++];
            library->soname = fields[0];
            library->file_name = fields[1];
            library->group = fields[2];
            size_t commas = 1;
            for (const char* c = fields[3]; c && *c; ++c) commas += *c == ',';
            library->versions = calloc(commas + 1, sizeof *library->versions);
            if (!library->versions) fail("out of memory");
            for (char* version = fields[3]; version && *version && library->version_count < commas;) {
                char* comma = strchr(version, ',');
                if (comma) *comma = '\0';
                library->versions[library->version_count++] = version;
                version = comma ? comma + 1 : NULL;
            }
        }
        line = end ? end + 1 : NULL;
    }
    return count;
}

/* The file a library's soname link leads to, following only the links of the
 * last part (as library folders hold them): its name tells its version.
 * Cheaper than realpath, which asks about every folder on the way. */
static const char* real_file(const char* path, char* out, size_t size)
{
    snprintf(out, size, "%s", path);
    for (int hops = 0; hops < 16; ++hops) {
        char target[PATH_MAX];
        const ssize_t length = readlink(out, target, sizeof target - 1);
        if (length < 0) return out;
        target[length] = '\0';
        if (target[0] == '/') {
            snprintf(out, size, "%s", target);
        } else {
            char* slash = strrchr(out, '/');
            const size_t folder = slash ? (size_t)(slash - out) + 1 : 0;
            if (folder + (size_t)length + 1 > size) return out;
            memcpy(out + folder, target, (size_t)length + 1);
        }
    }
    return out;
}

/* Each bundled library whose host copy is not at least as new is used from
 * the bundle; the libraries of one group (the engine's two, which only work
 * with their own release of each other) go together. */
static void choose(Library* libraries, size_t count, const VeskHostLibraries* host)
{
    for (size_t i = 0; i < count; ++i) {
        char path[PATH_MAX], real[PATH_MAX];
        libraries[i].bundled = 1;
        if (vesk_host_library(host, libraries[i].soname, path, sizeof path) != 0) continue;
        real_file(path, real, sizeof real);
        VeskElfVersions versions;
        if (vesk_elf_versions(real, &versions) != 0) continue;
        const char* slash = strrchr(real, '/');
        const VeskLibraryCopy host_copy = {slash ? slash + 1 : real, (const char* const*)versions.names,
                                           versions.count};
        const VeskLibraryCopy bundled_copy = {libraries[i].file_name, libraries[i].versions,
                                              libraries[i].version_count};
        libraries[i].bundled = !vesk_host_copy_wins(&host_copy, &bundled_copy);
        vesk_elf_versions_free(&versions);
    }
    for (size_t i = 0; i < count; ++i) {
        if (!libraries[i].bundled) continue;
        for (size_t j = 0; j < count; ++j)
            if (strcmp(libraries[j].group, libraries[i].group) == 0) libraries[j].bundled = 1;
    }
}

static uint64_t fnv(uint64_t hash, const char* text)
{
    for (; *text; ++text) hash = (hash ^ (unsigned char)*text) * 1099511628211ull;
    return hash;
}

/* Files that name the runtime's place, written beside the links from the
 * runtime's templates with "@RUNTIME@" filled in. */
static const char* const templates[][2] = {{"lib/gdk-pixbuf-2.0/2.10.0/loaders.cache.in", "loaders.cache"},
                                           {"etc/fonts/fonts.conf.in", "fonts.conf"}};
enum { template_count = sizeof templates / sizeof *templates };

static int write_text(const char* path, const char* text)
{
    FILE* file = fopen(path, "we");
    if (!file) return -1;
    fputs(text, file);
    return fclose(file);
}

/* A folder of links to the bundled libraries chosen, the one folder the
 * loader is pointed at: named by what it holds, so it is made once per
 * choice and bundle place and then reused. */
static char* library_folder(const char* runtime, const Library* libraries, size_t count, const char* cache,
                            char* const* filled)
{
    uint64_t hash = fnv(14695981039346656037ull, runtime);
    for (size_t i = 0; i < template_count; ++i) hash = fnv(hash, filled[i]);
    for (size_t i = 0; i < count; ++i)
        if (libraries[i].bundled) hash = fnv(fnv(hash, libraries[i].soname), libraries[i].file_name);
    char name[32];
    snprintf(name, sizeof name, "/%016llx", (unsigned long long)hash);
    char* parent = joined(cache, "/Korrowan/libraries");
    char* folder = joined(parent, name);
    char* done = joined(folder, "/.complete");
    char suffix[32];
    snprintf(suffix, sizeof suffix, ".new-%ld", (long)getpid());
    char* fresh = joined(folder, suffix);
    char* fresh_done = joined(fresh, "/.complete");
    char* result = folder;
    if (exists(done)) goto finished;
    make_folders(parent);
    if (mkdir(fresh, 0700) != 0) goto failed;
    for (size_t i = 0; i < count; ++i) {
        if (!libraries[i].bundled) continue;
        char target[PATH_MAX], link_path[PATH_MAX];
        snprintf(target, sizeof target, "%s/lib/%s", runtime, libraries[i].soname);
        snprintf(link_path, sizeof link_path, "%s/%s", fresh, libraries[i].soname);
        if (symlink(target, link_path) != 0) goto failed;
    }
    for (size_t i = 0; i < template_count; ++i) {
        char path[PATH_MAX];
        snprintf(path, sizeof path, "%s/%s", fresh, templates[i][1]);
        if (write_text(path, filled[i]) != 0) goto failed;
    }
    FILE* marker = fopen(fresh_done, "we");
    if (!marker || fclose(marker) != 0) goto failed;
    /* Another start may have made the same folder meanwhile: theirs is as good. */
    if (rename(fresh, folder) != 0 && !exists(done)) goto failed;
    goto finished;
failed:
    result = NULL;
    free(folder);
finished:
    free(fresh);
    free(fresh_done);
    free(parent);
    free(done);
    return result;
}

/* The system's C library: what the loader checks, its highest GLIBC_
 * version; `real` receives its file. */
static int host_glibc(const VeskHostLibraries* host, char* node, size_t size, char* real, size_t real_size)
{
    char path[PATH_MAX];
    if (vesk_host_library(host, "libc.so.6", path, sizeof path) != 0) return -1;
    real_file(path, real, real_size);
    VeskElfVersions versions;
    if (vesk_elf_versions(real, &versions) != 0) return -1;
    const char* best = vesk_highest_glibc((const char* const*)versions.names, versions.count);
    snprintf(node, size, "%s", best ? best + 6 : "0");
    vesk_elf_versions_free(&versions);
    return 0;
}

/* The release the C library's banner names (2.31 has no GLIBC_2.31 symbols,
 * so its versions alone would say 2.30); `fallback` without a banner. */
static void glibc_release(const char* file, const char* fallback, char* release, size_t size)
{
    snprintf(release, size, "%s", fallback);
    const int fd = open(file, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    const off_t length = lseek(fd, 0, SEEK_END);
    void* data = length > 0 ? mmap(NULL, (size_t)length, PROT_READ, MAP_PRIVATE, fd, 0) : MAP_FAILED;
    close(fd);
    if (data == MAP_FAILED) return;
    vesk_glibc_release(data, (size_t)length, release, size);
    munmap(data, (size_t)length);
}

/* A relative folder the player gave is taken from where the game was
 * started, before the working folder moves to the runtime. */
static void keep_relative_folder(const char* name, const char* start)
{
    const char* value = env_get(name);
    if (!value || !*value || *value == '/' || *value == '~') return;
    char* prefix = joined(start, "/");
    char* absolute = joined(prefix, value);
    env_put(name, absolute);
    free(prefix);
    free(absolute);
}

/* Whether `path` is this user's own and of the given type, not a link. */
static int owned(const char* path, mode_t type)
{
    struct stat status;
    return lstat(path, &status) == 0 && (status.st_mode & S_IFMT) == type && status.st_uid == geteuid();
}

/* Where the file system cannot trade two folders in one step, an update
 * stopped between its renames leaves no bundle for a moment; the copy it kept
 * aside in its own staging folder (this user's, never a link) puts the
 * previous version back. */
static char* kept_aside(const char* folder)
{
    static const char prefix[] = ".Korrowan.app.update-";
    DIR* listing = opendir(folder);
    if (!listing) return NULL;
    char* found = NULL;
    for (struct dirent* entry; !found && (entry = readdir(listing)) != NULL;) {
        if (strncmp(entry->d_name, prefix, sizeof prefix - 1) != 0) continue;
        char* staging = joined(folder, "/");
        char* named = joined(staging, entry->d_name);
        char* previous = joined(named, "/previous");
        char* program = joined(previous, "/korrowan");
        if (owned(named, S_IFDIR) && owned(previous, S_IFDIR) && owned(program, S_IFREG)) found = program;
        else free(program);
        free(previous);
        free(named);
        free(staging);
    }
    closedir(listing);
    return found;
}

/* A bundle holds the shell beside this program: the one the release named
 * Korrowan.app, or the copy an update kept aside. */
static int is_bundle(const char* folder)
{
    char* shell = joined(folder, "/korrowan-shell");
    const int found = access(shell, X_OK) == 0;
    free(shell);
    return found;
}

int main(int argc, char** argv)
{
    (void)argc;
    char exe[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (length <= 0) fail("cannot find its own program (%s)", strerror(errno));
    exe[length] = '\0';
    char* slash = strrchr(exe, '/');
    *slash = '\0';
    const char* folder = exe;
    const size_t folder_length = strlen(folder);
    if ((folder_length < 4 || strcmp(folder + folder_length - 4, ".app") != 0) && !is_bundle(folder)) {
        char* inner = joined(folder, "/Korrowan.app/korrowan");
        execv(inner, argv);
        const int error = errno;
        char* previous = error == ENOENT ? kept_aside(folder) : NULL;
        if (previous) execv(previous, argv);
        fail("cannot start %s: %s", inner, strerror(error));
    }
    char* runtime = joined(folder, "/runtime");

    /* What the player's system gave, without what an earlier start of ours added. */
    char* restored_storage = NULL;
    char** restored = vesk_restored_environment(environ, &restored_storage);
    if (!restored) fail("out of memory");
    size_t restored_count = 0;
    while (restored[restored_count]) ++restored_count;
    env = calloc(restored_count + 2 * max_variables + 2, sizeof *env);
    if (!env) fail("out of memory");
    for (; env_count < restored_count; ++env_count) env[env_count] = restored[env_count];

    VeskHostLibraries host;
    vesk_host_libraries_open(&host, env_get("LD_LIBRARY_PATH"), NULL);
    char* needed_path = joined(runtime, "/glibc");
    char* needed = read_text(needed_path);
    if (!needed) fail("the bundled runtime is incomplete (%s: %s)", needed_path, strerror(errno));
    needed[strcspn(needed, " \t\r\n")] = '\0';
    char node[64], release[64], libc[PATH_MAX];
    if (host_glibc(&host, node, sizeof node, libc, sizeof libc) != 0) {
        fprintf(stderr, "Korrowan needs a Linux system with glibc %s or newer; this one has none that it can find.\n",
                needed);
        return 1;
    }
    if (vesk_compare_versions(node, needed) < 0) {
        glibc_release(libc, node, release, sizeof release);
        fprintf(stderr, "Korrowan needs a Linux system with glibc %s or newer; this one has glibc %s.\n", needed,
                release);
        return 1;
    }

    static Library libraries[max_libraries];
    const size_t count = read_libraries(runtime, libraries);
    choose(libraries, count, &host);
    vesk_host_libraries_close(&host);

    const char* home = env_get("HOME");
    const char* cache_env = env_get("XDG_CACHE_HOME");
    char* cache = cache_env && *cache_env == '/' ? joined(cache_env, "")
                  : home && *home == '/'        ? joined(home, "/.cache")
                                                : NULL;
    char* filled[template_count];
    const int system_fonts = exists("/etc/fonts/fonts.conf");
    for (size_t i = 0; i < template_count; ++i) {
        char* prefix = joined(runtime, "/");
        char* path = joined(prefix, templates[i][0]);
        char* text = read_text(path);
        if (!text) fail("the bundled runtime is incomplete (%s: %s)", path, strerror(errno));
        filled[i] = vesk_fill_template(text, runtime, system_fonts);
        if (!filled[i]) fail("out of memory");
        free(text);
        free(prefix);
        free(path);
    }
    char* libs = cache ? library_folder(runtime, libraries, count, cache, filled) : NULL;
    if (!libs) {
        /* No cache folder to keep it in: a private one for this start. */
        const char* tmp = env_get("TMPDIR");
        char* pattern = joined(tmp && *tmp == '/' ? tmp : "/tmp", "/korrowan-libraries-XXXXXX");
        char* made = mkdtemp(pattern);
        if (!made) fail("cannot make a folder for the bundled libraries: %s", strerror(errno));
        char* inside = joined(made, "/cache");
        libs = library_folder(runtime, libraries, count, inside, filled);
        if (!libs) fail("cannot make a folder for the bundled libraries in %s", made);
    }

    char start[PATH_MAX];
    if (!getcwd(start, sizeof start)) snprintf(start, sizeof start, "%s", "/");
    keep_relative_folder("VESK_GAME_DIR", start);
    keep_relative_folder("VESK_SAVE_DIR", start);

    const char* player_path = env_get("LD_LIBRARY_PATH");
    char* with_colon = joined(libs, ":");
    char* library_path = player_path && *player_path ? joined(with_colon, player_path) : joined(libs, "");
    portable_put("LD_LIBRARY_PATH", library_path);
    char* lib = joined(runtime, "/lib");
    portable_put("GIO_MODULE_DIR", joined(lib, "/gio/modules"));
    portable_put("GIO_EXTRA_MODULES", "");
    portable_put("GIO_LAUNCH_DESKTOP", joined(lib, "/glib-2.0/gio-launch-desktop"));
    portable_put("GTK_PATH", joined(lib, "/gtk-4.0"));
    portable_put("GST_PLUGIN_SYSTEM_PATH_1_0", joined(lib, "/gstreamer-1.0"));
    portable_put("GST_PLUGIN_PATH_1_0", "");
    portable_put("GST_PLUGIN_PATH", "");
    portable_put("GST_PLUGIN_SCANNER_1_0", joined(lib, "/gstreamer1.0/gstreamer-1.0/gst-plugin-scanner"));
    if (cache) {
        /* The host's GStreamer keeps its own registry: two plugin sets never trade places in one file. */
        char* registry = joined(cache, "/Korrowan/gstreamer-1.0");
        make_folders(registry);
        portable_put("GST_REGISTRY_1_0", joined(registry, "/registry.x86_64.bin"));
    }
    portable_put("GDK_PIXBUF_MODULEDIR", joined(lib, "/gdk-pixbuf-2.0/2.10.0/loaders"));
    portable_put("GDK_PIXBUF_MODULE_FILE", joined(libs, "/loaders.cache"));
    portable_put("FONTCONFIG_FILE", joined(libs, "/fonts.conf"));
    portable_put("GSETTINGS_SCHEMA_DIR", joined(runtime, "/share/glib-2.0/schemas"));
    const char* data_dirs = env_get("XDG_DATA_DIRS");
    char* share = joined(runtime, "/share:");
    portable_put("XDG_DATA_DIRS", joined(share, data_dirs && *data_dirs ? data_dirs : "/usr/local/share:/usr/share"));
    if (!env_get("SSL_CERT_FILE"))
        for (size_t i = 0; i < sizeof ca_files / sizeof *ca_files; ++i)
            if (exists(ca_files[i])) {
                portable_put("SSL_CERT_FILE", ca_files[i]);
                break;
            }
    env_put(VESK_PORTABLE_SET, set_names);

    /* The engine starts its helper programs from a path relative to here. */
    if (chdir(runtime) != 0) fail("cannot enter %s: %s", runtime, strerror(errno));
    char* shell = joined(folder, "/korrowan-shell");
    execve(shell, argv, env);
    fail("cannot start %s: %s", shell, strerror(errno));
    return 1;
}
