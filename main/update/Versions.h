#pragma once
// Release version texts and the digest of a downloaded file.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "main/common/SystemError.h"

namespace Versions {

// Major, minor and patch, each 0 or greater.
using Triple = std::array<std::int64_t, 3>;

// Reads any text as a version and never fails: outer white space and leading
// "v"s are removed, each dot-separated piece keeps only its ASCII digits
// (empty or beyond 64 bits reads 0), and the list is padded or cut to three.
Triple parse(std::string_view text);

// True when `candidate` parses to a greater triple than `current`. An empty
// candidate is never newer.
bool isNewer(std::string_view candidate, std::string_view current);

// The first number of parse(text).
std::int64_t major(std::string_view text);

// Lower-case hexadecimal SHA-256 of the file's contents, read front to back in
// 1 MiB chunks. Fails with the system's error when the file does not open or
// a read fails part way.
std::variant<std::string, SystemError> sha256Of(const std::string& path);

} // namespace Versions
