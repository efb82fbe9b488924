#pragma once
// A SHA-256 fed piece by piece (OpenSSL's, loaded when first used), for files read in chunks.
#include <cstddef>
#include <memory>
#include <string>

struct evp_md_ctx_st;

class Sha256 {
public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    void add(const void* data, std::size_t size);
    // Lower-case hex of everything added; empty when hashing failed. Ends the hash.
    std::string hex();

private:
    struct Free {
        void operator()(evp_md_ctx_st* context) const;
    };
    std::unique_ptr<evp_md_ctx_st, Free> context_;
    bool ok_ = false;
};
