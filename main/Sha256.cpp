/*
 * Hashes data piece by piece with SHA-256 and returns the digest as hex. `ok_` guards the context:
 * it is true only once the constructor has opened one, and hex clears it, so later calls to add do
 * nothing and a second hex returns an empty string.
 */
#include "main/Sha256.h"

#include <gcrypt.h>

#include "main/Gcrypt.h"

void Sha256::Free::operator()(gcry_md_handle* context) const { gcry_md_close(context); }

Sha256::Sha256()
{
    gcry_md_hd_t handle = nullptr;
    ok_ = Gcrypt::ready() && gcry_md_open(&handle, GCRY_MD_SHA256, 0) == 0 && handle;
    context_.reset(handle);
}

Sha256::~Sha256() = default;

void Sha256::add(const void* data, std::size_t size)
{
    if (ok_) gcry_md_write(context_.get(), data, size);
}

std::string Sha256::hex()
{
    if (!ok_) return {};
    ok_ = false;
    const unsigned char* digest = gcry_md_read(context_.get(), GCRY_MD_SHA256);
    if (!digest) return {};
    const unsigned int length = gcry_md_get_algo_dlen(GCRY_MD_SHA256);
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(2 * length);
    for (unsigned int i = 0; i < length; ++i) {
        text.push_back(digits[digest[i] >> 4]);
        text.push_back(digits[digest[i] & 0xF]);
    }
    return text;
}
