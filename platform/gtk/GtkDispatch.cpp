#include "platform/gtk/GtkDispatch.h"

#include <glib.h>
#include <thread>

#include "platform/gtk/GtkMainLoopProbe.h"

namespace platform::gtk {
namespace {

gboolean run(gpointer action)
{
    MainLoopProbe::note("hand-back");
    (*static_cast<std::function<void()>*>(action))();
    return G_SOURCE_REMOVE;
}

void drop(gpointer action) { delete static_cast<std::function<void()>*>(action); }

} // namespace

std::shared_ptr<BackgroundJob> GtkDispatch::background(std::function<void()> job)
{
    auto handle = std::make_shared<ThreadJob>();
    std::thread([job = std::move(job), handle] {
        job();
        handle->finish();
    }).detach();
    return handle;
}

void GtkDispatch::main(std::function<void()> action)
{
    // Always through the main loop: g_main_context_invoke would run the action
    // on the calling thread whenever that thread could take the context, as a
    // worker can once the main loop has stopped.
    g_idle_add_full(G_PRIORITY_DEFAULT, &run, new std::function<void()>(std::move(action)), &drop);
}

} // namespace platform::gtk
