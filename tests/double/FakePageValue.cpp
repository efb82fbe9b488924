#include "tests/double/FakePageValue.h"

#include <set>

#include "main/common/Json.h"

namespace fake {

PageData::Node* PageData::add(Kind kind)
{
    // Nodes are allocated one by one so that their addresses survive growth of the vector; members
    // point at them directly.
    nodes_.push_back(std::make_unique<Node>());
    nodes_.back()->kind = kind;
    return nodes_.back().get();
}

PageData::Node* PageData::leaf(Kind kind, std::string description)
{
    Node* node = add(kind);
    node->text = std::move(description);
    return node;
}

PageData::Node* PageData::put(Node* parent, Node* child, std::string key)
{
    // In an array the key passed in is ignored: the third member gets "2".
    if (parent->kind == Kind::array) key = std::to_string(parent->members.size());
    parent->members.emplace_back(std::move(key), child);
    return parent;
}

PageData::Node* PageData::nested(std::size_t depth, Node* inner)
{
    // Wraps from the inside out: depth 2 around x gives [[x]], and depth 0 returns x itself.
    for (std::size_t i = 0; i < depth; ++i) inner = put(array(), inner);
    return inner;
}

PageData::Node* PageData::from(const JsonValue& value)
{
    // Without recursion: tests post values thousands of levels deep.
    std::vector<std::pair<const JsonValue*, Node*>> pending;
    // Leaves are finished here; containers are created empty and queued, to be filled by the loop
    // below.
    auto make = [&](const JsonValue& v) {
        Node* node = nullptr;
        if (v.isNull()) node = add(Kind::null);
        else if (v.isBool()) {
            node = add(Kind::boolean);
            node->boolean = v.asBool();
        } else if (v.isNumber()) {
            node = add(Kind::number);
            node->text = Json::write(v).value_or("null");
        } else if (v.isString()) {
            node = add(Kind::string);
            node->text = v.asString();
        } else {
            node = add(v.isArray() ? Kind::array : Kind::object);
            pending.emplace_back(&v, node);
        }
        return node;
    };
    Node* root = make(value);
    while (!pending.empty()) {
        // Copied out before the pop, because make() may push to pending and move its storage.
        // Containers are filled last-queued first, yet member order holds since one container's
        // children are added in a single pass.
        auto [v, node] = pending.back();
        pending.pop_back();
        if (v->isArray())
            for (const auto& child : v->asArray()) put(node, make(child));
        else
            for (const auto& [key, child] : v->asObject()) put(node, make(child), key);
    }
    return root;
}

std::vector<std::string> FakePageValue::keys() const
{
    std::vector<std::string> out;
    for (const auto& member : node_->members) out.push_back(member.first);
    return out;
}

std::unique_ptr<platform::PageValue> FakePageValue::child(const PageData::Node* node) const
{
    // A missing member or element reads as undefined, not as a null pointer. The node is static,
    // so such a value stays valid and all of them have the same identity().
    static const PageData::Node undefinedNode;
    ++*reads;
    auto value = std::make_unique<FakePageValue>(node ? node : &undefinedNode);
    value->reads = reads;
    return value;
}

std::unique_ptr<platform::PageValue> FakePageValue::member(const std::string& key) const
{
    const PageData::Node* found = nullptr;
    // The last of a repeated key, as an object would hold it.
    if (node_->kind == Kind::object)
        for (const auto& [k, value] : node_->members)
            if (k == key) found = value;
    return child(found);
}

std::unique_ptr<platform::PageValue> FakePageValue::element(std::size_t index) const
{
    return child(node_->kind == Kind::array && index < node_->members.size() ? node_->members[index].second : nullptr);
}

std::optional<std::string> FakePageValue::json(std::string& reason) const
{
    auto leaf = [](const PageData::Node* node) -> std::string {
        switch (node->kind) {
        case Kind::boolean: return node->boolean ? "true" : "false";
        case Kind::number: return node->text;
        case Kind::string: return Json::quote(node->text);
        default: return "null";
        }
    };
    auto leftOut = [](const PageData::Node* node) {
        return node->kind == Kind::undefined || node->kind == Kind::function || node->kind == Kind::symbol;
    };
    auto refusal = [](const PageData::Node* node) -> std::optional<std::string> {
        if (node->kind == Kind::bigint) return "JSON.stringify cannot serialize BigInt.";
        if (node->kind == Kind::other) return "the value cannot be written as JSON";
        return std::nullopt;
    };
    if (auto why = refusal(node_)) {
        reason = *why;
        return std::nullopt;
    }
    if (leftOut(node_)) {
        reason = "the value has no JSON form";
        return std::nullopt;
    }
    if (node_->kind != Kind::array && node_->kind != Kind::object) return leaf(node_);
    // Without recursion, as the engine: tests write values thousands of levels deep.
    struct Level {
        const PageData::Node* node;
        std::size_t next = 0;
        bool first = true;
    };
    std::vector<Level> path{{node_}};
    std::set<const PageData::Node*> open{node_};
    std::string out = node_->kind == Kind::array ? "[" : "{";
    while (!path.empty()) {
        Level& level = path.back();
        const bool array = level.node->kind == Kind::array;
        if (level.next == level.node->members.size()) {
            out += array ? "]" : "}";
            open.erase(level.node);
            path.pop_back();
            continue;
        }
        const auto& [key, child] = level.node->members[level.next++];
        if (auto why = refusal(child)) {
            reason = *why;
            return std::nullopt;
        }
        if (!array && leftOut(child)) continue;
        if (!level.first) out += ",";
        level.first = false;
        if (!array) out += Json::quote(key) + ":";
        if (child->kind != Kind::array && child->kind != Kind::object) {
            out += leaf(child);
            continue;
        }
        if (!open.insert(child).second) {
            reason = "JSON.stringify cannot serialize cyclic structures.";
            return std::nullopt;
        }
        out += child->kind == Kind::array ? "[" : "{";
        path.push_back({child});
    }
    return out;
}

std::string FakePageValue::description() const
{
    switch (node_->kind) {
    case Kind::undefined:
        return "undefined";
    case Kind::null:
        return "null";
    case Kind::boolean:
        return node_->boolean ? "true" : "false";
    case Kind::number:
    case Kind::string:
        return node_->text;
    case Kind::array:
        return "[object Array]";
    case Kind::object:
        return "[object Object]";
    case Kind::function:
    case Kind::symbol:
    case Kind::bigint:
    case Kind::other:
        break;
    }
    return node_->text;
}

} // namespace fake
