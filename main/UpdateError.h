#pragma once
// Why a download or installation step failed, worded for the user.
#include <string>

struct UpdateError {
    std::string description;
    friend bool operator==(const UpdateError&, const UpdateError&) = default;
};
