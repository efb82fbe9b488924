/*
 * Opens libcrypto at run time and looks up the functions its callers use. The first call to
 * `libCrypto` does the work and later calls get the same outcome, so a failed load is not tried
 * again in this process. The table is handed out only when every name was found, which spares
 * callers a check of each pointer.
 */
#include "platform/LibCrypto.h"

#include <dlfcn.h>

namespace platform {

namespace {

// An empty `failure` means that the table is complete.
struct Loaded {
    LibCrypto functions{};
    std::string failure;
};

template <typename Function>
bool resolve(void* library, const char* name, Function& out, std::string& failure)
{
    out = reinterpret_cast<Function>(::dlsym(library, name));
    // Only the first missing name is kept; the look-ups after it still run.
    if (!out && failure.empty()) failure = std::string("libcrypto.so.3 has no ") + name;
    return out != nullptr;
}

Loaded load()
{
    Loaded out;
    // Never closed: OpenSSL keeps per-thread state and exit handlers.
    void* library = ::dlopen("libcrypto.so.3", RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!library) {
        // dlerror may return null, and a std::string must not be built from that.
        const char* reason = ::dlerror();
        out.failure = std::string("cannot load OpenSSL: ") + (reason ? reason : "libcrypto.so.3 not found");
        return out;
    }
    LibCrypto& f = out.functions;
    std::string& why = out.failure;
    resolve(library, "EVP_MD_CTX_new", f.mdContextNew, why);
    resolve(library, "EVP_MD_CTX_free", f.mdContextFree, why);
    resolve(library, "EVP_sha256", f.sha256, why);
    resolve(library, "EVP_blake2b512", f.blake2b512, why);
    resolve(library, "EVP_DigestInit_ex", f.digestInit, why);
    resolve(library, "EVP_DigestUpdate", f.digestUpdate, why);
    resolve(library, "EVP_DigestFinal_ex", f.digestFinal, why);
    resolve(library, "EVP_Digest", f.digest, why);
    resolve(library, "EVP_DecodeBlock", f.decodeBlock, why);
    resolve(library, "EVP_PKEY_new_raw_public_key", f.newRawPublicKey, why);
    resolve(library, "EVP_PKEY_free", f.pkeyFree, why);
    resolve(library, "EVP_DigestVerifyInit", f.digestVerifyInit, why);
    resolve(library, "EVP_DigestVerify", f.digestVerify, why);
    return out;
}

} // namespace

const LibCrypto* libCrypto(std::string* reason)
{
    // The one process-wide copy of the library's table, as the library itself is.
    static const Loaded loaded = load();
    if (!loaded.failure.empty()) {
        if (reason) *reason = loaded.failure;
        return nullptr;
    }
    // Points into the static object, so callers may keep it and must not free it.
    return &loaded.functions;
}

} // namespace platform
