#pragma once
// A value the page posted, read through JavaScriptCore's API member by member.
#include <jsc/jsc.h>

#include "platform/PageValue.h"
#include "platform/gtk/GObjectPtr.h"

namespace platform::gtk {

class GtkPageValue final : public PageValue {
public:
    explicit GtkPageValue(GObjectPtr<JSCValue> value);

    Kind kind() const override;
    bool boolean() const override;
    std::string string() const override;
    std::vector<std::string> keys() const override;
    std::unique_ptr<PageValue> member(const std::string& key) const override;
    std::size_t length() const override;
    std::unique_ptr<PageValue> element(std::size_t index) const override;
    const void* identity() const override { return value_.get(); }
    std::optional<std::string> json(std::string& reason) const override;
    std::string description() const override;

private:
    static Kind kindOf(JSCValue* value);
    static std::string typeOf(JSCValue* value);
    // The string's length in UTF-16 units, as the page sees it; npos when unknown.
    static std::size_t lengthOf(JSCValue* value);
    std::unique_ptr<PageValue> wrap(JSCValue* found) const;
    GObjectPtr<JSCValue> value_;
    // Asked several times per value by a walk; each answer costs calls into the engine.
    mutable std::optional<Kind> kind_;
};

} // namespace platform::gtk
