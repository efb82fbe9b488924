#pragma once
// libgcrypt, which the web engine already loads into the process: the digests
// and signature checks use it so that no second cryptography library is loaded.

namespace Gcrypt {

// Initialises the library once per process, unless the engine already has;
// true when it can be used. Safe from any thread.
bool ready();

} // namespace Gcrypt
