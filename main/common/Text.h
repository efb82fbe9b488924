#pragma once
// ASCII case rules for protocol words (schemes, hosts, extensions, levels).
#include <algorithm>
#include <string>
#include <string_view>

namespace Text {

inline char lowerASCII(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

inline std::string lowerASCII(std::string_view text)
{
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](char c) { return lowerASCII(c); });
    return out;
}

// True when `text` equals `lowerWord` (already lower case) without regard to ASCII case.
inline bool equalsIgnoringASCIICase(std::string_view text, std::string_view lowerWord)
{
    return text.size() == lowerWord.size() &&
           std::equal(text.begin(), text.end(), lowerWord.begin(), [](char a, char b) { return lowerASCII(a) == b; });
}

} // namespace Text
