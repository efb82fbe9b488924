/*
 * Loads a library from the lib/modules folder beside the running executable and owns the handle
 * that dlopen gives for it. open() yields either a module holding a handle or a text saying why
 * there is none. Moving passes the handle on and leaves null behind, so one successful dlopen is
 * closed at most once.
 */
#include "platform/linux/SharedModule.h"

#include <climits>
#include <dlfcn.h>
#include <unistd.h>
#include <utility>

namespace platform::posix {

namespace {

// The folder of the running executable, inside the bundle.
std::string executableFolder()
{
    char path[PATH_MAX];
    // readlink writes no terminating zero and reports only a length, so the string below is built
    // from that length.
    const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0) return {};
    const std::string exe(path, static_cast<std::size_t>(length));
    return exe.substr(0, exe.rfind('/'));
}

} // namespace

std::variant<SharedModule, std::string> SharedModule::open(const std::string& name)
{
    const std::string folder = executableFolder();
    if (folder.empty()) return std::string("cannot find the running executable");
    const std::string path = folder + "/lib/modules/" + name;
    // Never unmapped: the libraries it brings may keep threads or exit handlers.
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!handle) {
        const char* reason = ::dlerror();
        return "cannot load the module " + name + ": " + (reason ? reason : "unknown error");
    }
    return SharedModule(handle);
}

SharedModule::SharedModule(SharedModule&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}

SharedModule& SharedModule::operator=(SharedModule&& other) noexcept
{
    // Without this check a self-move would close the handle and then keep using it.
    if (this != &other) {
        if (handle_) ::dlclose(handle_);
        handle_ = std::exchange(other.handle_, nullptr);
    }
    return *this;
}

SharedModule::~SharedModule()
{
    if (handle_) ::dlclose(handle_);
}

void* SharedModule::address(const char* name) const { return handle_ ? ::dlsym(handle_, name) : nullptr; }

} // namespace platform::posix
