#include "main/Gcrypt.h"

#include <gcrypt.h>
#include <mutex>

namespace Gcrypt {

bool ready()
{
    static std::once_flag once;
    static bool usable = false;
    std::call_once(once, [] {
        // The version check is what initialises the library; it must come first.
        usable = gcry_check_version(GCRYPT_VERSION) != nullptr;
        if (usable && !gcry_control(GCRYCTL_INITIALIZATION_FINISHED_P)) {
            // Only public keys and digests here: nothing needs locked memory.
            gcry_control(GCRYCTL_DISABLE_SECMEM, 0);
            gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0);
        }
    });
    return usable;
}

} // namespace Gcrypt
