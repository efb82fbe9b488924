#include "platform/gtk/GtkPageValue.h"

#include "platform/JsonText.h"

namespace platform::gtk {

namespace {

// The exception the last call raised in the value's context, cleared.
std::optional<std::string> takeException(JSCValue* value)
{
    JSCContext* context = jsc_value_get_context(value);
    JSCException* exception = jsc_context_get_exception(context);
    if (!exception) return std::nullopt;
    const char* message = jsc_exception_get_message(exception);
    // The message belongs to the exception, so it is copied before the context lets go of it.
    std::string text = message && *message ? message : "the value cannot be written as JSON";
    jsc_context_clear_exception(context);
    return text;
}

// Takes over a string allocated by GLib and frees it; null becomes an empty string.
std::string adoptText(char* text)
{
    std::string out = text ? text : "";
    g_free(text);
    return out;
}

// How many UTF-16 units the UTF-8 text stands for.
std::size_t utf16Length(std::string_view text)
{
    std::size_t units = 0;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte & 0xC0) != 0x80) ++units;  // a character starts
        if (byte >= 0xF0) ++units;          // beyond the BMP: a surrogate pair
    }
    return units;
}

} // namespace

GtkPageValue::GtkPageValue(GObjectPtr<JSCValue> value) : value_(std::move(value)) {}

PageValue::Kind GtkPageValue::kind() const
{
    // The first answer is kept for the life of this wrapper.
    if (!kind_) kind_ = kindOf(value_.get());
    return *kind_;
}

PageValue::Kind GtkPageValue::kindOf(JSCValue* v)
{
    if (jsc_value_is_undefined(v)) return Kind::undefined;
    if (jsc_value_is_null(v)) return Kind::null;
    if (jsc_value_is_boolean(v)) return Kind::boolean;
    if (jsc_value_is_number(v)) return Kind::number;
    if (jsc_value_is_string(v)) return Kind::string;
    if (jsc_value_is_array(v)) return Kind::array;
    if (jsc_value_is_function(v)) return Kind::function;
    if (jsc_value_is_object(v)) return Kind::object;
    // The C API has no test for the rest: the engine's own typeof tells.
    const std::string type = typeOf(v);
    if (type == "bigint") return Kind::bigint;
    if (type == "symbol") return Kind::symbol;
    return Kind::other;
}

std::string GtkPageValue::typeOf(JSCValue* v)
{
    JSCContext* context = jsc_value_get_context(v);
    static constexpr char source[] = "(function (v) { return typeof v; })";
    auto function = GObjectPtr<JSCValue>::adopt(jsc_context_evaluate(context, source, -1));
    auto type = GObjectPtr<JSCValue>::adopt(
        function ? jsc_value_function_call(function.get(), JSC_TYPE_VALUE, v, G_TYPE_NONE) : nullptr);
    std::string out = type && jsc_value_is_string(type.get()) ? adoptText(jsc_value_to_string(type.get())) : "";
    takeException(v);
    return out;
}

// Other kinds are converted by JavaScript's rules, so the number 1 gives true; check kind first
// where that matters.
bool GtkPageValue::boolean() const { return jsc_value_to_boolean(value_.get()); }

std::string GtkPageValue::string() const
{
    // The engine's UTF-8 costs one copy, but it ends the text at a lone
    // surrogate (or writes U+FFFD, by version), and a save must keep one as the
    // page wrote it. Text that comes out whole, the same length and without a
    // U+FFFD, is the page's own; anything else goes through the JSON literal.
    std::string direct = adoptText(jsc_value_to_string(value_.get()));
    takeException(value_.get());
    if (direct.find("\xEF\xBF\xBD") == std::string::npos && utf16Length(direct) == lengthOf(value_.get()))
        return direct;
    std::string literal = adoptText(jsc_value_to_json(value_.get(), 0));
    takeException(value_.get());
    auto text = JsonText::parse(literal);
    return text && text->isString() ? text->asString() : std::string();
}

std::size_t GtkPageValue::lengthOf(JSCValue* v)
{
    // A string's length cannot be changed by the page, unlike its prototype's methods.
    JSCContext* context = jsc_value_get_context(v);
    static constexpr char source[] = "(function (s) { return s.length; })";
    auto function = GObjectPtr<JSCValue>::adopt(jsc_context_evaluate(context, source, -1));
    auto length = GObjectPtr<JSCValue>::adopt(
        function ? jsc_value_function_call(function.get(), JSC_TYPE_VALUE, v, G_TYPE_NONE) : nullptr);
    const double n = length && jsc_value_is_number(length.get()) ? jsc_value_to_double(length.get()) : -1;
    takeException(v);
    return n >= 0 ? static_cast<std::size_t>(n) : std::string::npos;
}

std::vector<std::string> GtkPageValue::keys() const
{
    std::vector<std::string> out;
    char** names = jsc_value_object_enumerate_properties(value_.get());
    takeException(value_.get());
    // The list is null when there are no names or the call failed; both give an empty result, and
    // g_strfreev accepts null.
    for (char** name = names; name && *name; ++name) out.emplace_back(*name);
    g_strfreev(names);
    return out;
}

// Takes ownership of found. The result is never null, so callers can chain member and element
// without checks. The caller's property read has already run by now, so the exception cleared here
// is the one it raised.
std::unique_ptr<PageValue> GtkPageValue::wrap(JSCValue* found) const
{
    takeException(value_.get());
    auto value = found ? GObjectPtr<JSCValue>::adopt(found)
                       : GObjectPtr<JSCValue>::adopt(jsc_value_new_undefined(jsc_value_get_context(value_.get())));
    return std::make_unique<GtkPageValue>(std::move(value));
}

std::unique_ptr<PageValue> GtkPageValue::member(const std::string& key) const
{
    return wrap(jsc_value_is_object(value_.get()) ? jsc_value_object_get_property(value_.get(), key.c_str()) : nullptr);
}

std::size_t GtkPageValue::length() const
{
    // An object that merely has a "length" property counts as empty.
    if (!jsc_value_is_array(value_.get())) return 0;
    auto length = GObjectPtr<JSCValue>::adopt(jsc_value_object_get_property(value_.get(), "length"));
    takeException(value_.get());
    const double n = length && jsc_value_is_number(length.get()) ? jsc_value_to_double(length.get()) : 0;
    // The comparison also turns NaN and negative numbers into 0 before the cast, which is
    // undefined for them.
    return n > 0 ? static_cast<std::size_t>(n) : 0;
}

std::unique_ptr<PageValue> GtkPageValue::element(std::size_t index) const
{
    // By index: enumerating a large array's keys first would make a string of each.
    return wrap(jsc_value_is_array(value_.get())
                    ? jsc_value_object_get_property_at_index(value_.get(), static_cast<guint>(index))
                    : nullptr);
}

std::optional<std::string> GtkPageValue::json(std::string& reason) const
{
    // An exception left from earlier would otherwise be reported as this value's failure.
    takeException(value_.get());
    char* text = jsc_value_to_json(value_.get(), 0);
    // A toJSON that throws or an object that contains itself ends here, with the engine's message
    // as the reason.
    if (auto exception = takeException(value_.get())) {
        g_free(text);
        reason = *exception;
        return std::nullopt;
    }
    // Undefined and functions have no JSON, and the engine reports that without an exception. On
    // success reason is left as it was.
    if (!text) {
        reason = "the value has no JSON form";
        return std::nullopt;
    }
    return adoptText(text);
}

std::string GtkPageValue::description() const
{
    // Not String(): joining an array that holds itself or one shared array many
    // times over costs without bound.
    if (jsc_value_is_array(value_.get())) return "[object Array]";
    JSCValue* v = value_.get();
    // jsc_value_to_string converts implicitly, which a symbol refuses; String() does not.
    auto string = GObjectPtr<JSCValue>::adopt(jsc_context_get_value(jsc_value_get_context(v), "String"));
    auto text = GObjectPtr<JSCValue>::adopt(
        string && jsc_value_is_function(string.get())
            ? jsc_value_function_call(string.get(), JSC_TYPE_VALUE, v, G_TYPE_NONE)
            : nullptr);
    takeException(v);
    std::string out = text && jsc_value_is_string(text.get()) ? adoptText(jsc_value_to_string(text.get())) : "";
    takeException(v);
    return out;
}

} // namespace platform::gtk
