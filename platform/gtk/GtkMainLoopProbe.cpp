#include "platform/gtk/GtkMainLoopProbe.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <glib.h>

namespace platform::gtk::MainLoopProbe {
namespace {

constexpr gint64 reportAboveMicroseconds = 4000;

// A source that is never ready: its prepare runs as each iteration begins and
// its check once the poll has returned, so the time from a check to the next
// prepare is what the iteration's dispatches cost the thread.
struct Probe {
    GSource source;
    gint64 awake = 0; // when the poll last returned; 0 before the first
    const char* what = nullptr;
};

// Only the main thread touches it, and only when the probe runs.
Probe* probe = nullptr;

void endIteration(Probe& p)
{
    if (p.awake == 0) return;
    const gint64 busy = g_get_monotonic_time() - p.awake;
    if (p.what || busy >= reportAboveMicroseconds)
        std::fprintf(stderr, "[native] main loop busy %.3f ms: %s\n", static_cast<double>(busy) / 1000.0,
                     p.what ? p.what : "other");
    p.awake = 0;
    p.what = nullptr;
}

gboolean prepare(GSource* source, gint* timeout)
{
    endIteration(*reinterpret_cast<Probe*>(source));
    *timeout = -1;
    return FALSE;
}

gboolean check(GSource* source)
{
    reinterpret_cast<Probe*>(source)->awake = g_get_monotonic_time();
    return FALSE;
}

gboolean dispatch(GSource*, GSourceFunc, gpointer) { return G_SOURCE_CONTINUE; }

GSourceFuncs funcs{prepare, check, dispatch, nullptr, nullptr, nullptr};

} // namespace

void startIfAsked()
{
    const char* asked = std::getenv("VESK_BENCH_MAIN_LOOP");
    if (probe || !asked || std::strcmp(asked, "1") != 0) return;
    GSource* source = g_source_new(&funcs, sizeof(Probe));
    probe = reinterpret_cast<Probe*>(source);
    probe->awake = 0;
    probe->what = nullptr;
    // Above every other source, so that it is prepared and checked in every iteration.
    g_source_set_priority(source, G_PRIORITY_HIGH - 100);
    g_source_attach(source, nullptr);
}

void note(const char* what)
{
    if (probe && !probe->what) probe->what = what;
}

} // namespace platform::gtk::MainLoopProbe
