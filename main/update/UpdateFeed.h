#pragma once
// The update feed: the maker's description of the newest release.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/JsonValue.h"

struct UpdateFeed {
    std::string version;            // as published
    std::string url;                // of the disk image; empty when not given
    std::string sha256;             // of the disk image, lower case; empty when not given
    std::int64_t size = 0;          // of the disk image in bytes; 0 when not given
    std::vector<std::string> notes; // release-note lines, none empty
    std::optional<std::int64_t> major;
    // Where a release also publishes its signed manifest and its files one by
    // one, named by digest; empty when not given (only the archive is offered).
    std::string manifestUrl;
    std::string manifestSigUrl;
    std::string filesUrl;

    // Reads a parsed feed document tolerantly. None when `json` is not an
    // object or has no "version" member; every other member has a default.
    static std::optional<UpdateFeed> fromJson(const JsonValue& json);

    friend bool operator==(const UpdateFeed&, const UpdateFeed&) = default;
};
