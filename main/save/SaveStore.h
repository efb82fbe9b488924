#pragma once
// The game's save: "save.json" and the previous one as "save.json.bak".
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "main/common/SystemError.h"

// Why a save was refused before anything was written.
struct SaveError {
    enum class Code { tooLarge, invalidJSON };
    Code code = Code::invalidJSON;
    std::int64_t size = 0; // tooLarge only

    static SaveError tooLarge(std::int64_t size) { return {Code::tooLarge, size}; }
    static SaveError invalidJSON() { return {Code::invalidJSON, 0}; }
    std::string description() const;
    friend bool operator==(const SaveError&, const SaveError&) = default;
};

// A refused save, or a file-system failure with the platform's text.
using SaveFailure = std::variant<SaveError, SystemError>;
std::string describe(const SaveFailure& failure);

struct SaveStore {
    static constexpr std::int64_t limit = 5 * 1024 * 1024;

    std::string dir;

    // VESK_SAVE_DIR, or "Korrowan" in the per-user data folder.
    static std::string defaultDirectory();

    // Validates `json` and writes it crash-safely, keeping the previous save as
    // the backup. Nothing when it succeeded. The same as check() then store().
    std::optional<SaveFailure> write(std::string_view json) const;

    // Why `json` would be refused before anything is written; none when it may be.
    static std::optional<SaveError> check(std::string_view json);
    // Writes `json`, already checked, the way write() does.
    std::optional<SystemError> store(std::string_view json) const;
    // Writes `json` as the save and `previous` (both checked; `previous` is
    // the save posted just before it, never written) as the backup. The save
    // goes first, so at every moment each file holds a whole save and the
    // backup the older one. Only the save's failure is reported.
    std::optional<SystemError> storeAfter(std::string_view previous, std::string_view json) const;

    // Removes the temporary files that writes killed part-way left in `dir`
    // (only regular files under our own temporary names).
    void removeTemporaryFiles() const;

    // The newest valid stored save: "save.json", else "save.json.bak".
    std::optional<std::string> read() const;
};
