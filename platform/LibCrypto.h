#pragma once
// OpenSSL's libcrypto, loaded on the first digest or signature check instead
// of at start: only updates and the self-test need it.
#include <openssl/evp.h>
#include <string>

namespace platform {

struct LibCrypto {
    decltype(&::EVP_MD_CTX_new) mdContextNew;
    decltype(&::EVP_MD_CTX_free) mdContextFree;
    decltype(&::EVP_sha256) sha256;
    decltype(&::EVP_blake2b512) blake2b512;
    decltype(&::EVP_DigestInit_ex) digestInit;
    decltype(&::EVP_DigestUpdate) digestUpdate;
    decltype(&::EVP_DigestFinal_ex) digestFinal;
    decltype(&::EVP_Digest) digest;
    decltype(&::EVP_DecodeBlock) decodeBlock;
    decltype(&::EVP_PKEY_new_raw_public_key) newRawPublicKey;
    decltype(&::EVP_PKEY_free) pkeyFree;
    decltype(&::EVP_DigestVerifyInit) digestVerifyInit;
    decltype(&::EVP_DigestVerify) digestVerify;
};

// The library's functions, loaded once per process (safe from any thread), or
// null when the system has no usable libcrypto; `reason` then says why.
const LibCrypto* libCrypto(std::string* reason = nullptr);

} // namespace platform
