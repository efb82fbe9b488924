#pragma once
// Checking minisign signatures (Ed25519, plain or BLAKE2b-prehashed).
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace Minisign {

struct PublicKey {
    std::array<std::uint8_t, 8> id{};
    std::array<std::uint8_t, 32> key{};
};

// Reads a public key as minisign writes it: the base64 line, with or without
// the "untrusted comment:" line above it.
std::optional<PublicKey> readPublicKey(std::string_view text);

// True when `signature` (a .minisig file's text) is a signature of `message`
// by `key`, its trusted comment included.
bool verify(std::string_view message, std::string_view signature, const PublicKey& key);

} // namespace Minisign
