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
    // the backup. Nothing when it succeeded.
    std::optional<SaveFailure> write(std::string_view json) const;

    // Removes the temporary files that writes killed part-way left in `dir`
    // (only regular files under our own temporary names).
    void removeTemporaryFiles() const;

    // The newest valid stored save: "save.json", else "save.json.bak".
    std::optional<std::string> read() const;
};
