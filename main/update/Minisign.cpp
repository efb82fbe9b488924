/*
 * Decides whether a message was signed by a given minisign key. Both entry points split their text
 * into lines and decode base64 into a fixed layout: two algorithm letters, an eight-byte key id,
 * then the key or the signature. verify needs two Ed25519 checks to pass, one over the message or
 * its BLAKE2b digest, one over that signature joined with the trusted comment. When
 * platform::libCrypto gives null, the answer is no key or false.
 */
#include "main/update/Minisign.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/LibCrypto.h"

namespace Minisign {
namespace {

constexpr std::string_view untrusted = "untrusted comment:";
// The trailing space is part of the prefix: verify cuts off this whole string, and the rest must
// be exactly the signed comment.
constexpr std::string_view trusted = "trusted comment: ";

// The views point into `text`, which must outlive them. A final newline adds no empty line, but
// blank lines in between are kept, so verify can count on positions.
std::vector<std::string_view> lines(std::string_view text)
{
    std::vector<std::string_view> out;
    while (!text.empty()) {
        const auto end = text.find('\n');
        auto line = text.substr(0, end);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        out.push_back(line);
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return out;
}

std::optional<std::vector<std::uint8_t>> base64(std::string_view text)
{
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    if (text.empty() || text.size() % 4 != 0) return std::nullopt;
    const auto* crypto = platform::libCrypto();
    if (!crypto) return std::nullopt;
    std::vector<std::uint8_t> out(text.size() / 4 * 3);
    const int length = crypto->decodeBlock(out.data(), reinterpret_cast<const unsigned char*>(text.data()),
                                       static_cast<int>(text.size()));
    if (length < 0) return std::nullopt;
    std::size_t padding = 0;
    if (text.ends_with("==")) padding = 2;
    else if (text.ends_with("=")) padding = 1;
    // The decoder counts padding as zero bytes: 88 characters ending in "==" decode to 66 bytes,
    // of which 64 are real.
    out.resize(static_cast<std::size_t>(length) - padding);
    return out;
}

// Reads 64 bytes at `signature` without a check, so callers must test the decoded size first, as
// verify does.
bool ed25519(const PublicKey& key, const std::uint8_t* signature, const void* message, std::size_t size)
{
    const auto* crypto = platform::libCrypto();
    if (!crypto) return false;
    const std::unique_ptr<EVP_PKEY, decltype(crypto->pkeyFree)> pkey(
        crypto->newRawPublicKey(EVP_PKEY_ED25519, nullptr, key.key.data(), key.key.size()), crypto->pkeyFree);
    const std::unique_ptr<EVP_MD_CTX, decltype(crypto->mdContextFree)> context(crypto->mdContextNew(),
                                                                                crypto->mdContextFree);
    if (!pkey || !context) return false;
    // Ed25519 does its own hashing, so no digest is named. Only 1 means success; 0 and negative
    // results both count as a failure.
    if (crypto->digestVerifyInit(context.get(), nullptr, nullptr, nullptr, pkey.get()) != 1) return false;
    return crypto->digestVerify(context.get(), signature, 64, static_cast<const unsigned char*>(message), size) == 1;
}

std::optional<std::array<std::uint8_t, 64>> blake2b512(std::string_view message)
{
    const auto* crypto = platform::libCrypto();
    if (!crypto) return std::nullopt;
    std::array<std::uint8_t, 64> digest{};
    unsigned int length = 0;
    if (crypto->digest(message.data(), message.size(), digest.data(), &length, crypto->blake2b512(), nullptr) != 1 ||
        length != digest.size())
        return std::nullopt;
    return digest;
}

} // namespace

std::optional<PublicKey> readPublicKey(std::string_view text)
{
    for (const auto line : lines(text)) {
        if (line.empty() || line.starts_with(untrusted)) continue;
        const auto bytes = base64(line);
        // 2 letters + 8 id bytes + 32 key bytes = 42, hence the offsets 2 and 10. A bad line ends
        // the search; later lines are not tried.
        if (!bytes || bytes->size() != 42 || (*bytes)[0] != 'E' || (*bytes)[1] != 'd') return std::nullopt;
        PublicKey key;
        std::memcpy(key.id.data(), bytes->data() + 2, key.id.size());
        std::memcpy(key.key.data(), bytes->data() + 10, key.key.size());
        return key;
    }
    return std::nullopt;
}

bool verify(std::string_view message, std::string_view signature, const PublicKey& key)
{
    const auto parts = lines(signature);
    if (parts.size() < 4 || !parts[0].starts_with(untrusted) || !parts[2].starts_with(trusted)) return false;
    const auto main = base64(parts[1]);
    const auto global = base64(parts[3]);
    if (!main || main->size() != 74 || !global || global->size() != 64) return false;
    if (std::memcmp(main->data() + 2, key.id.data(), key.id.size()) != 0) return false;
    const std::uint8_t* sig = main->data() + 10;

    const char a = static_cast<char>((*main)[0]), b = static_cast<char>((*main)[1]);
    bool good = false;
    // "Ed" signs the message itself, "ED" its 64-byte digest; any other pair leaves `good` false.
    if (a == 'E' && b == 'd') {
        good = ed25519(key, sig, message.data(), message.size());
    } else if (a == 'E' && b == 'D') {
        const auto digest = blake2b512(message);
        good = digest && ed25519(key, sig, digest->data(), digest->size());
    }
    if (!good) return false;

    // The trusted comment is signed together with the signature itself.
    std::string signedComment(reinterpret_cast<const char*>(sig), 64);
    // A trusted comment changed after signing fails here even though the message check passed.
    signedComment += parts[2].substr(trusted.size());
    return ed25519(key, global->data(), signedComment.data(), signedComment.size());
}

} // namespace Minisign
