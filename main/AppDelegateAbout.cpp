// The About panel.
#include "main/AppDelegate.h"
#include "main/Bundle.h"

// Fills the panel from a build-time macro and the bundle's short version.
const std::string AppDelegate::creditLine = VESK_CREDIT_LINE;

void AppDelegate::showAbout()
{
    toolkit_.showAboutPanel({"Korrowan", creditLine, Bundle::shortVersion()});
}
