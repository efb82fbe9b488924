#pragma once
// Page values as the engine hands them over, built by tests: plain data,
// members that are undefined, objects shared between members, cycles, and
// kinds this engine never hands over (functions, symbols, BigInts, others).
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/JsonValue.h"
#include "platform/PageValue.h"

namespace fake {

// Owns every node of the values built from it; a value lives as long as its data.
class PageData {
public:
    using Kind = platform::PageValue::Kind;
    struct Node {
        Kind kind = Kind::undefined;
        bool boolean = false;
        std::string text; // a string's text; a number as JSON writes it; else what String() writes
        std::vector<std::pair<std::string, Node*>> members;
    };

    Node* undefined() { return add(Kind::undefined); }
    // A value of a kind JSON has no text for, e.g. leaf(Kind::bigint, "10").
    Node* leaf(Kind kind, std::string description);
    Node* from(const JsonValue& value);
    Node* array() { return add(Kind::array); }
    Node* object() { return add(Kind::object); }
    // Adds `child` under `key` (arrays: the next index); the same child may sit
    // under several parents, or under one of its own members.
    Node* put(Node* parent, Node* child, std::string key = {});
    // An array nested `depth` levels around `inner`.
    Node* nested(std::size_t depth, Node* inner);

private:
    Node* add(Kind kind);
    std::vector<std::unique_ptr<Node>> nodes_;
};

class FakePageValue final : public platform::PageValue {
public:
    explicit FakePageValue(const PageData::Node* node) : node_(node) {}
    Kind kind() const override { return node_->kind; }
    bool boolean() const override { return node_->boolean; }
    std::string string() const override { return node_->text; }
    std::vector<std::string> keys() const override;
    std::unique_ptr<platform::PageValue> member(const std::string& key) const override;
    std::size_t length() const override { return node_->kind == Kind::array ? node_->members.size() : 0; }
    std::unique_ptr<platform::PageValue> element(std::size_t index) const override;
    const void* identity() const override { return node_; }
    // As the engine writes it: undefined, function and symbol members left out,
    // null in arrays; a cycle, a BigInt or a kind of value it does not know refused.
    std::optional<std::string> json(std::string& reason) const override;
    std::string description() const override;

    // How many members and elements were read, over all values built from this one.
    std::shared_ptr<std::size_t> reads = std::make_shared<std::size_t>(0);

private:
    std::unique_ptr<platform::PageValue> child(const PageData::Node* node) const;
    const PageData::Node* node_;
};

} // namespace fake
