#pragma once
// The shell's own JSON-like value: what crosses the platform boundary for page
// messages, and what the JSON reader produces. Objects keep their member order.
#include <cstdint>
#include <string>
#include <utility>
#include <variant>
#include <vector>

class JsonValue {
public:
    using Array = std::vector<JsonValue>;
    using Object = std::vector<std::pair<std::string, JsonValue>>;

    JsonValue() = default; // null
    JsonValue(std::nullptr_t) {}
    JsonValue(bool b) : value_(b) {}
    JsonValue(int i) : value_(static_cast<std::int64_t>(i)) {}
    JsonValue(std::int64_t i) : value_(i) {}
    JsonValue(double d) : value_(d) {}
    JsonValue(const char* s) : value_(std::string(s)) {}
    JsonValue(std::string s) : value_(std::move(s)) {}
    JsonValue(Array a) : value_(std::move(a)) {}
    JsonValue(Object o) : value_(std::move(o)) {}

    JsonValue(const JsonValue&) = default;
    JsonValue(JsonValue&&) noexcept = default;
    JsonValue& operator=(const JsonValue&) = default;
    JsonValue& operator=(JsonValue&&) noexcept = default;
    // Deep values (the page may nest thousands of levels) are taken apart
    // level by level on the heap, never by recursion on the stack.
    ~JsonValue()
    {
        if (!isArray() && !isObject()) return;
        std::vector<JsonValue> pending;
        takeNestedChildren(pending);
        while (!pending.empty()) {
            JsonValue last = std::move(pending.back());
            pending.pop_back();
            last.takeNestedChildren(pending);
        }
    }

    bool isNull() const { return std::holds_alternative<std::nullptr_t>(value_); }
    bool isBool() const { return std::holds_alternative<bool>(value_); }
    bool isInteger() const { return std::holds_alternative<std::int64_t>(value_); }
    bool isDouble() const { return std::holds_alternative<double>(value_); }
    bool isNumber() const { return isInteger() || isDouble(); }
    bool isString() const { return std::holds_alternative<std::string>(value_); }
    bool isArray() const { return std::holds_alternative<Array>(value_); }
    bool isObject() const { return std::holds_alternative<Object>(value_); }

    bool asBool() const { return std::get<bool>(value_); }
    std::int64_t asInteger() const { return std::get<std::int64_t>(value_); }
    double asDouble() const { return std::get<double>(value_); }
    const std::string& asString() const { return std::get<std::string>(value_); }
    const Array& asArray() const { return std::get<Array>(value_); }
    const Object& asObject() const { return std::get<Object>(value_); }

    // The member named `key` of an object, or nullptr (also when this is no
    // object). A repeated member reads as its last value, as JSON.parse reads it.
    const JsonValue* find(std::string_view key) const {
        if (!isObject()) return nullptr;
        const JsonValue* found = nullptr;
        for (const auto& [k, v] : asObject())
            if (k == key) found = &v;
        return found;
    }

    friend bool operator==(const JsonValue&, const JsonValue&) = default;

private:
    void takeNestedChildren(std::vector<JsonValue>& out)
    {
        auto keep = [&out](JsonValue& child) {
            if (child.isArray() || child.isObject()) out.push_back(std::move(child));
        };
        if (auto* array = std::get_if<Array>(&value_)) {
            for (auto& child : *array) keep(child);
            array->clear();
        } else if (auto* object = std::get_if<Object>(&value_)) {
            for (auto& member : *object) keep(member.second);
            object->clear();
        }
    }

    std::variant<std::nullptr_t, bool, std::int64_t, double, std::string, Array, Object> value_{nullptr};
};
