/*
 * Verifies minisign signatures over a message held in memory. readPublicKey turns the key's text
 * into an id and key bytes, which verify takes together with the signature's text. Two Ed25519
 * checks must both pass: one over the message or its digest, one over the first signature joined
 * with the trusted comment. Malformed text and library failures end as nullopt or false.
 */
#include "main/Minisign.h"

#include <cstring>
#include <gcrypt.h>
#include <gpg-error.h>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "main/Gcrypt.h"

namespace Minisign {
namespace {

constexpr std::string_view untrusted = "untrusted comment:";
constexpr std::string_view trusted = "trusted comment: ";

// The results are views into `text`, which must outlive them. Empty lines are kept, so positions
// stay meaningful, but a final line feed adds none: "a\r\nb\n" gives a and b.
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

// Only the plain alphabet and final padding: the decoder below skips what it
// does not know, and a key or signature with stray characters is refused.
bool isBase64(std::string_view text)
{
    if (text.empty() || text.size() % 4 != 0) return false;
    std::size_t padding = 0;
    if (text.ends_with("==")) padding = 2;
    else if (text.ends_with("=")) padding = 1;
    // Leaves out only the final padding: for "QQ==" the two letters are checked, while an equals
    // sign further forward is refused.
    for (std::size_t i = 0; i + padding < text.size(); ++i) {
        const char c = text[i];
        const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
        if (!letter && c != '+' && c != '/') return false;
    }
    return true;
}

std::optional<std::vector<std::uint8_t>> base64(std::string_view text)
{
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    if (!isBase64(text)) return std::nullopt;
    // The decoder works in place: the buffer starts as the encoded text and is cut to the decoded
    // length, so 56 characters shrink to 42 bytes.
    std::vector<std::uint8_t> out(text.begin(), text.end());
    const std::unique_ptr<_gpgrt_b64state, gpg_error_t (*)(gpgrt_b64state_t)> state(gpgrt_b64dec_start(nullptr),
                                                                                 &gpgrt_b64dec_finish);
    std::size_t length = 0;
    if (!state || gpgrt_b64dec_proc(state.get(), out.data(), out.size(), &length) != 0) return std::nullopt;
    out.resize(length);
    return out;
}

struct SexpFree {
    void operator()(gcry_sexp* sexp) const { gcry_sexp_release(sexp); }
};
using Sexp = std::unique_ptr<gcry_sexp, SexpFree>;

// `signature` must point to 64 bytes: 32 of r followed by 32 of s.
bool ed25519(const PublicKey& key, const std::uint8_t* signature, const void* message, std::size_t size)
{
    // The %b format takes its length as an int, so a larger size could not be passed correctly.
    if (!Gcrypt::ready() || size > static_cast<std::size_t>(std::numeric_limits<int>::max())) return false;
    gcry_sexp_t pub = nullptr, sig = nullptr, data = nullptr;
    const bool built =
        gcry_sexp_build(&pub, nullptr, "(public-key(ecc(curve Ed25519)(flags eddsa)(q %b)))",
                        static_cast<int>(key.key.size()), key.key.data()) == 0 &&
        gcry_sexp_build(&sig, nullptr, "(sig-val(eddsa(r %b)(s %b)))", 32, signature, 32, signature + 32) == 0 &&
        gcry_sexp_build(&data, nullptr, "(data(flags eddsa)(hash-algo sha512)(value %b))", static_cast<int>(size),
                        message) == 0;
    // Takes ownership before the result is looked at, so expressions built before a failure are
    // released too; the rest are still null and skipped.
    const Sexp owned[] = {Sexp(pub), Sexp(sig), Sexp(data)};
    return built && gcry_pk_verify(sig, data, pub) == 0;
}

std::optional<std::array<std::uint8_t, 64>> blake2b512(std::string_view message)
{
    if (!Gcrypt::ready()) return std::nullopt;
    std::array<std::uint8_t, 64> digest{};
    gcry_md_hash_buffer(GCRY_MD_BLAKE2B_512, digest.data(), message.data(), message.size());
    return digest;
}

} // namespace

std::optional<PublicKey> readPublicKey(std::string_view text)
{
    for (const auto line : lines(text)) {
        if (line.empty() || line.starts_with(untrusted)) continue;
        const auto bytes = base64(line);
        // The layout is 2 bytes of algorithm, 8 of key id and 32 of key, 42 in all. The first line
        // that is neither empty nor an untrusted comment decides; later ones are not tried.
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
    // The first signature holds 2 + 8 + 64 = 74 bytes; the second is a bare 64-byte signature.
    if (!main || main->size() != 74 || !global || global->size() != 64) return false;
    if (std::memcmp(main->data() + 2, key.id.data(), key.id.size()) != 0) return false;
    const std::uint8_t* sig = main->data() + 10;

    // Ed signs the message itself, ED its 64-byte BLAKE2b digest. Other marks leave `good` false.
    const char a = static_cast<char>((*main)[0]), b = static_cast<char>((*main)[1]);
    bool good = false;
    if (a == 'E' && b == 'd') {
        good = ed25519(key, sig, message.data(), message.size());
    } else if (a == 'E' && b == 'D') {
        const auto digest = blake2b512(message);
        good = digest && ed25519(key, sig, digest->data(), digest->size());
    }
    if (!good) return false;

    // The trusted comment is signed together with the signature itself.
    std::string signedComment(reinterpret_cast<const char*>(sig), 64);
    signedComment += parts[2].substr(trusted.size());
    return ed25519(key, global->data(), signedComment.data(), signedComment.size());
}

} // namespace Minisign
