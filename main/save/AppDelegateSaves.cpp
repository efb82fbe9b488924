// The page's saves on their way to disk: handed to the writer, and what each
// one's end means for the log and the page scripts.
#include "main/app/AppDelegate.h"
#include "main/common/Log.h"

SaveWriter& AppDelegate::saveWriter()
{
    if (saveWriter_) return *saveWriter_;
    std::weak_ptr<AppDelegate> weak = weak_from_this();
    SaveWriter::Callbacks callbacks;
    callbacks.ended = [weak](const SaveWriter::Outcome& outcome) {
        const auto self = weak.lock();
        if (!self) return;
        if (outcome.failure) Log::line("save ignored: " + describe(*outcome.failure), true);
        else if (self->debug) Log::line("saved " + std::to_string(outcome.bytes) + " bytes");
    };
    // Made beside the write: the script embeds the whole save.
    callbacks.prepare = [version = version, debug = debug](const std::string& save) {
        return documentStartScript(save, version, debug);
    };
    // Installed before the next page load (prepareNextLoad()), not now: the
    // engine copies the whole script, which would cost the game a frame.
    callbacks.stored = [weak](std::string documentStart) {
        if (const auto self = weak.lock()) self->nextDocumentStart_ = std::move(documentStart);
    };
    saveWriter_ = std::make_shared<SaveWriter>(saves, toolkit_.dispatch(), std::move(callbacks));
    return *saveWriter_;
}

void AppDelegate::finishSaves()
{
    if (saveWriter_) saveWriter_->finish();
}

void AppDelegate::prepareNextLoad()
{
    finishSaves();
    if (!nextDocumentStart_) return;
    if (webView) installUserScripts(webView->userContent(), *nextDocumentStart_);
    nextDocumentStart_.reset();
}
