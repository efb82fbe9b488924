#pragma once
// A whole regular file mapped read-only into memory, unmapped on destruction.
#include <cstddef>
#include <string>
#include <string_view>
#include <variant>

#include "main/common/SystemError.h"

class MappedFile {
public:
    // Maps the regular file at `path` (links followed). Anything that is not a
    // regular file (directory, FIFO, device) is refused without blocking.
    static std::variant<MappedFile, SystemError> open(const std::string& path);

    MappedFile(MappedFile&& other) noexcept;
    MappedFile& operator=(MappedFile&& other) noexcept;
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;
    ~MappedFile();

    const std::byte* data() const { return static_cast<const std::byte*>(address_); }
    std::size_t size() const { return size_; }
    std::string_view view() const { return {static_cast<const char*>(address_), size_}; }

private:
    MappedFile(void* address, std::size_t size) : address_(address), size_(size) {}
    void release() noexcept;

    void* address_ = nullptr; // null for an empty file
    std::size_t size_ = 0;
};
