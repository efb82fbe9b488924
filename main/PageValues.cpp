/*
 * Turns a value from the page into JSON text or a readable description. Containers are first
 * walked by whyNot, with its own stack in place of recursion, and the engine serialises them only
 * if no cycle or excess is found. describe builds on json and falls back to the engine's
 * description.
 */
#include "main/PageValues.h"

#include <memory>
#include <unordered_set>
#include <vector>

namespace PageValues {

namespace {

using platform::PageValue;

bool isContainer(const PageValue& value)
{
    return value.kind() == PageValue::Kind::array || value.kind() == PageValue::Kind::object;
}

// Why the engine's JSON.stringify must not be asked for the value, if it must not.
std::optional<std::string> whyNot(const PageValue& root, std::size_t maxValues)
{
    struct Level {
        // Keeps a child alive while it is on the path; null for the root, which belongs to the
        // caller.
        std::unique_ptr<PageValue> owned;
        const PageValue* value;
        std::vector<std::string> keys;
        std::size_t next = 0;
    };
    std::vector<Level> path;
    std::unordered_set<const void*> open; // the objects on the path: meeting one again is a cycle
    path.push_back({nullptr, &root, root.keys()});
    open.insert(root.identity());
    std::size_t values = 1;
    while (!path.empty()) {
        Level& level = path.back();
        if (level.next == level.keys.size()) {
            // Leaving an object closes it again, so one shared by two siblings is walked twice and
            // not taken for a cycle.
            open.erase(level.value->identity());
            path.pop_back();
            continue;
        }
        auto child = level.value->member(level.keys[level.next++]);
        if (child->kind() == PageValue::Kind::undefined) continue; // left out, or null in an array
        // The root counts as one: with a limit of 3, [1,2] passes and [1,2,3] is refused at its
        // last element.
        if (++values > maxValues) return "the value has more than " + std::to_string(maxValues) + " members";
        if (!isContainer(*child)) continue;
        if (open.count(child->identity())) return "JSON.stringify cannot serialize cyclic structures.";
        if (path.size() >= maxDepth) return "the value is nested deeper than " + std::to_string(maxDepth) + " levels";
        open.insert(child->identity());
        // Taken before the move below, which leaves `child` null while its keys are still needed.
        const PageValue* raw = child.get();
        path.push_back({std::move(child), raw, raw->keys()});
    }
    return std::nullopt;
}

} // namespace

Json json(const PageValue& value, std::size_t maxValues)
{
    Json out;
    if (!isContainer(value)) {
        out.reason = "the value is no object or array";
        return out;
    }
    if (auto reason = whyNot(value, maxValues)) {
        out.reason = *reason;
        return out;
    }
    out.text = value.json(out.reason);
    return out;
}

std::string describe(const PageValue& value, std::size_t maxValues)
{
    switch (value.kind()) {
    case PageValue::Kind::undefined:
        return {};
    case PageValue::Kind::string:
        return value.string();
    case PageValue::Kind::array:
    case PageValue::Kind::object:
        if (auto written = json(value, maxValues); written.text) return *written.text;
        return value.description();
    default: {
        std::string reason;
        return value.json(reason).value_or(value.description());
    }
    }
}

} // namespace PageValues
