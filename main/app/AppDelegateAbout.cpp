// The About panel.
#include "main/app/AppDelegate.h"
#include "main/app/Bundle.h"

const std::string AppDelegate::creditLine = VESK_CREDIT_LINE;

void AppDelegate::showAbout()
{
    // The braces fill the panel's fields by position: name, credit, then version.
    toolkit_.showAboutPanel({"Korrowan", creditLine, Bundle::shortVersion()});
}
