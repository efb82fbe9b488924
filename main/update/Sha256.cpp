/*
 * Wraps an OpenSSL digest context: construct, add any number of times, then call hex once; `ok_`
 * carries a failure through to an empty result.
 */
#include "main/update/Sha256.h"

#include "platform/LibCrypto.h"

void Sha256::Free::operator()(evp_md_ctx_st* context) const
{
    if (const auto* crypto = platform::libCrypto()) crypto->mdContextFree(context);
}

Sha256::Sha256()
{
    const auto* crypto = platform::libCrypto();
    if (!crypto) return;
    context_.reset(crypto->mdContextNew());
    ok_ = context_ && crypto->digestInit(context_.get(), crypto->sha256(), nullptr) == 1;
}

Sha256::~Sha256() = default;

void Sha256::add(const void* data, std::size_t size)
{
    // Relies on `ok_` being true only after the library was found and the context started.
    ok_ = ok_ && platform::libCrypto()->digestUpdate(context_.get(), data, size) == 1;
}

std::string Sha256::hex()
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!ok_ || platform::libCrypto()->digestFinal(context_.get(), digest, &length) != 1) return {};
    // A finished context takes no more data, so from here add does nothing and hex returns an
    // empty string.
    ok_ = false;
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(2 * length);
    for (unsigned int i = 0; i < length; ++i) {
        text.push_back(digits[digest[i] >> 4]);
        text.push_back(digits[digest[i] & 0xF]);
    }
    return text;
}
