#pragma once
// Why a download or installation step failed, worded for the user.
#include <string>

struct UpdateError {
    std::string description;
    friend bool operator==(const UpdateError&, const UpdateError&) = default;
};

// The updater fetches only http and https; anything else is refused before a request.
inline UpdateError invalidURL(const std::string& url) { return UpdateError{"The URL is not valid: " + url}; }
