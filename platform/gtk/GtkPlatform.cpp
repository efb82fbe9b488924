/*
 * Joins the GTK toolkit and the WebKit engine in one object that owns both, so the references it
 * hands out last as long as it does.
 */
#include "platform/Platform.h"
#include "platform/gtk/GtkToolkit.h"
#include "platform/gtk/GtkWebKitView.h"

namespace platform {

namespace {
class GtkPlatform : public Platform {
public:
    Toolkit& toolkit() override { return toolkit_; }
    WebEngine& engine() override { return engine_; }

private:
    gtk::GtkToolkit toolkit_;
    // Declared after the toolkit, so it is built second and destroyed first.
    gtk::GtkWebEngine engine_;
};
} // namespace

std::unique_ptr<Platform> makeNativePlatform() { return std::make_unique<GtkPlatform>(); }

} // namespace platform
