#include "main/bridge/PageValues.h"

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace PageValues {

namespace {

using platform::PageValue;

bool isContainer(const PageValue& value)
{
    return value.kind() == PageValue::Kind::array || value.kind() == PageValue::Kind::object;
}

// What JSON.stringify leaves out of an object and writes as null in an array.
bool isLeftOut(const PageValue& value)
{
    const auto kind = value.kind();
    return kind == PageValue::Kind::undefined || kind == PageValue::Kind::function || kind == PageValue::Kind::symbol;
}

// Why a value that is no container has no JSON form, if it has none: a BigInt
// refuses the whole text in JSON.stringify, and so does a kind not known here.
std::optional<std::string> whyNoLeaf(const PageValue& value)
{
    switch (value.kind()) {
    case PageValue::Kind::bigint:
        return "JSON.stringify cannot serialize BigInt.";
    case PageValue::Kind::other:
        return "the value holds a kind of value that has no JSON form";
    default:
        return std::nullopt;
    }
}

// The fewest bytes JSON.stringify can write for a value that is no container.
std::uint64_t leastLeafBytes(const PageValue& value)
{
    switch (value.kind()) {
    case PageValue::Kind::string:
        return value.string().size() + 2;
    case PageValue::Kind::boolean:
        return value.boolean() ? 4 : 5;
    case PageValue::Kind::number:
        return 1;
    default:
        return 4; // null, and what an array holds in place of undefined, a function or a symbol
    }
}

// Why the engine's JSON.stringify must not be asked for the value, if it must
// not. Each object is read once: the text an object shared by several members
// adds is remembered, so the bound holds for the text however often it repeats.
std::optional<std::string> whyNot(const PageValue& root, std::uint64_t maxBytes)
{
    struct Level {
        std::unique_ptr<PageValue> owned;
        const PageValue* value;
        bool array;
        std::vector<std::string> keys; // objects only
        std::size_t count;
        std::size_t next = 0;
        std::uint64_t bytes = 2; // its brackets and what its finished members write
    };
    auto level = [](std::unique_ptr<PageValue> owned, const PageValue& value) {
        const bool array = value.kind() == PageValue::Kind::array;
        Level out{std::move(owned), &value, array, array ? std::vector<std::string>() : value.keys(), 0};
        out.count = array ? value.length() : out.keys.size();
        return out;
    };
    std::vector<Level> path;
    std::unordered_set<const void*> open; // the objects on the path: meeting one again is a cycle
    std::unordered_map<const void*, std::uint64_t> finished;
    // Held until the end: an identity stays that object's only while its value lives.
    std::vector<std::unique_ptr<PageValue>> held;
    std::uint64_t written = 2; // the least the whole text can hold so far
    const std::string tooLarge = "the value is larger than " + std::to_string(maxBytes) + " bytes as JSON";

    path.push_back(level(nullptr, root));
    open.insert(root.identity());
    while (!path.empty()) {
        Level& top = path.back();
        if (top.next == top.count) {
            const std::uint64_t bytes = top.bytes;
            finished[top.value->identity()] = bytes;
            open.erase(top.value->identity());
            if (top.owned) held.push_back(std::move(top.owned));
            path.pop_back();
            if (!path.empty()) path.back().bytes += bytes;
            continue;
        }
        const std::size_t index = top.next++;
        auto child = top.array ? top.value->element(index) : top.value->member(top.keys[index]);
        if (!top.array && isLeftOut(*child)) continue;
        std::uint64_t adds = (index > 0 ? 1 : 0) + (top.array ? 0 : top.keys[index].size() + 3);
        if (!isContainer(*child)) {
            if (auto why = whyNoLeaf(*child)) return why;
            adds += leastLeafBytes(*child);
        } else if (auto known = finished.find(child->identity()); known != finished.end()) {
            adds += known->second;
        } else {
            if (open.count(child->identity())) return "JSON.stringify cannot serialize cyclic structures.";
            if (path.size() >= maxDepth) return "the value is nested deeper than " + std::to_string(maxDepth) + " levels";
            top.bytes += adds;
            written += adds + 2;
            if (written > maxBytes) return tooLarge;
            open.insert(child->identity());
            const PageValue* raw = child.get();
            path.push_back(level(std::move(child), *raw));
            continue;
        }
        top.bytes += adds;
        written += adds;
        if (written > maxBytes) return tooLarge;
    }
    return std::nullopt;
}

} // namespace

Json json(const PageValue& value, std::size_t maxBytes)
{
    Json out;
    if (!isContainer(value)) {
        out.reason = "the value is no object or array";
        return out;
    }
    if (auto reason = whyNot(value, maxBytes)) {
        out.reason = *reason;
        return out;
    }
    out.text = value.json(out.reason);
    return out;
}

std::string describe(const PageValue& value, std::size_t maxBytes)
{
    switch (value.kind()) {
    case PageValue::Kind::undefined:
        return {};
    case PageValue::Kind::string:
        return value.string();
    case PageValue::Kind::array:
    case PageValue::Kind::object:
        if (auto written = json(value, maxBytes); written.text) return *written.text;
        return value.description();
    default:
        // As the page's String() writes it: NaN, a BigInt's digits, Symbol(name).
        return value.description();
    }
}

} // namespace PageValues
