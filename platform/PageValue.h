#pragma once
// A value the page posted, as the engine hands it over: read member by member
// on demand, so a message is only converted as far as the shell looks at it.
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

class PageValue {
public:
    // WebKitGTK 2.50 hands over only the first seven: it drops a message that
    // holds a function or a symbol whole and turns a BigInt into undefined.
    // `other` is any kind of value this list does not know.
    enum class Kind { undefined, null, boolean, number, string, array, object, function, symbol, bigint, other };

    virtual ~PageValue() = default;
    virtual Kind kind() const = 0;
    virtual bool boolean() const = 0;
    // A string's text as UTF-8; a lone surrogate as its three-byte generalised
    // form, as the shell's JSON reader keeps it.
    virtual std::string string() const = 0;
    // An object's own enumerable keys, in the engine's order.
    virtual std::vector<std::string> keys() const = 0;
    // A member of an object; undefined when it has none of that name.
    virtual std::unique_ptr<PageValue> member(const std::string& key) const = 0;
    // An array's length and its elements (a hole is undefined).
    virtual std::size_t length() const = 0;
    virtual std::unique_ptr<PageValue> element(std::size_t index) const = 0;
    // The same object or array gives the same identity while it is held.
    virtual const void* identity() const = 0;
    // The value as the engine's JSON.stringify writes it, or none with the
    // engine's reason. Callers bound the value's depth and size first.
    virtual std::optional<std::string> json(std::string& reason) const = 0;
    // The engine's String(value), e.g. "[object Object]" or a BigInt's digits;
    // an array's is "[object Array]", never its members joined.
    virtual std::string description() const = 0;
};

} // namespace platform
