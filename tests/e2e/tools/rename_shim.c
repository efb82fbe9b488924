// Loaded with LD_PRELOAD into the shell and what it starts: stands in for a
// file system that cannot trade two folders in one step, and ends a process
// at a chosen rename as a kill or a power cut would.
//   VESK_SHIM_NO_EXCHANGE=1                 renameat2(RENAME_EXCHANGE) fails with EINVAL
//   VESK_SHIM_KILL_AFTER_FOLDER_RENAME=N    SIGKILL right after this process's Nth rename of a folder
//   VESK_SHIM_KILL_BEFORE_RENAME_OF=SUFFIX  SIGKILL right before a rename of a path ending in SUFFIX
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

static int folderRenames;

static int endsWith(const char* text, const char* suffix)
{
    const size_t n = strlen(text), m = strlen(suffix);
    return n >= m && strcmp(text + n - m, suffix) == 0;
}

static void killed(const char* why, const char* path)
{
    dprintf(STDERR_FILENO, "[shim] killed %s %s\n", why, path);
    kill(getpid(), SIGKILL);
}

// Before the rename: whether `from` is a folder, and the kill the suffix asks for.
static int before(int dir, const char* from)
{
    const char* suffix = getenv("VESK_SHIM_KILL_BEFORE_RENAME_OF");
    if (suffix && *suffix && endsWith(from, suffix)) killed("before renaming", from);
    struct stat info;
    return fstatat(dir, from, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(info.st_mode);
}

static void after(int folder, int result, const char* from)
{
    if (result != 0 || !folder) return;
    const char* limit = getenv("VESK_SHIM_KILL_AFTER_FOLDER_RENAME");
    if (limit && *limit && ++folderRenames == atoi(limit)) killed("after renaming", from);
}

int renameat2(int olddir, const char* from, int newdir, const char* to, unsigned int flags)
{
    static int (*real)(int, const char*, int, const char*, unsigned int);
    if (!real) real = (int (*)(int, const char*, int, const char*, unsigned int))dlsym(RTLD_NEXT, "renameat2");
    const char* refuse = getenv("VESK_SHIM_NO_EXCHANGE");
    if ((flags & RENAME_EXCHANGE) && refuse && strcmp(refuse, "1") == 0) {
        errno = EINVAL;
        return -1;
    }
    const int folder = before(olddir, from);
    const int result = real(olddir, from, newdir, to, flags);
    after(folder, result, from);
    return result;
}

int renameat(int olddir, const char* from, int newdir, const char* to)
{
    static int (*real)(int, const char*, int, const char*);
    if (!real) real = (int (*)(int, const char*, int, const char*))dlsym(RTLD_NEXT, "renameat");
    const int folder = before(olddir, from);
    const int result = real(olddir, from, newdir, to);
    after(folder, result, from);
    return result;
}

int rename(const char* from, const char* to)
{
    static int (*real)(const char*, const char*);
    if (!real) real = (int (*)(const char*, const char*))dlsym(RTLD_NEXT, "rename");
    const int folder = before(AT_FDCWD, from);
    const int result = real(from, to);
    after(folder, result, from);
    return result;
}
