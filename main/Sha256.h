#pragma once
// A SHA-256 fed piece by piece (libgcrypt's), for files read in chunks.
#include <cstddef>
#include <memory>
#include <string>

struct gcry_md_handle;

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
        void operator()(gcry_md_handle* context) const;
    };
    std::unique_ptr<gcry_md_handle, Free> context_;
    bool ok_ = false;
};
