// What the shell's reading of a posted value costs the main thread: values
// the page could post straight to the engine's handler (deep, wide, shared,
// cyclic), built in a JavaScriptCore context of their own and read through
// the same walk the bridge uses. Prints the time per value; asserts nothing.
#include <chrono>
#include <cstdio>
#include <jsc/jsc.h>

#include "main/bridge/PageValues.h"
#include "platform/gtk/GtkPageValue.h"

namespace {

struct Case {
    const char* name;
    const char* script;
};

constexpr Case cases[] = {
    {"array nested 20,000 deep", "var v = []; for (var i = 0; i < 20000; i++) v = [v]; v"},
    {"object nested 20,000 deep", "var v = {}; for (var i = 0; i < 20000; i++) v = {a: v}; v"},
    {"array nested 9,000 deep", "var v = []; for (var i = 0; i < 9000; i++) v = [v]; v"},
    {"100,000 numbers", "var v = []; for (var i = 0; i < 100000; i++) v.push(i); v"},
    {"10,000 small objects", "var v = []; for (var i = 0; i < 10000; i++) v.push({x: i, y: 'n' + i}); v"},
    {"one array shared 2^40 times", "var v = [1]; for (var i = 0; i < 40; i++) v = [v, v]; v"},
    {"a cycle 5,000 deep", "var r = {}; var v = r; for (var i = 0; i < 5000; i++) v = {a: v}; r.back = v; v"},
};

} // namespace

int main()
{
    JSCContext* context = jsc_context_new();
    std::printf("%-32s %10s %10s  %s\n", "value", "walk ms", "text ms", "outcome");
    for (const auto& c : cases) {
        JSCValue* raw = jsc_context_evaluate(context, c.script, -1);
        platform::gtk::GtkPageValue value(platform::gtk::GObjectPtr<JSCValue>::adopt(raw));
        constexpr int rounds = 5;
        double best = 1e9, bestText = 1e9;
        std::string outcome;
        for (int round = 0; round < rounds; ++round) {
            auto start = std::chrono::steady_clock::now();
            auto json = PageValues::json(value, 5 * 1024 * 1024);
            auto mid = std::chrono::steady_clock::now();
            auto text = PageValues::describe(value);
            auto end = std::chrono::steady_clock::now();
            best = std::min(best, std::chrono::duration<double, std::milli>(mid - start).count());
            bestText = std::min(bestText, std::chrono::duration<double, std::milli>(end - mid).count());
            outcome = json.text ? std::to_string(json.text->size()) + " bytes" : json.reason;
        }
        std::printf("%-32s %10.2f %10.2f  %s\n", c.name, best, bestText, outcome.c_str());
    }
    g_object_unref(context);
    return 0;
}
