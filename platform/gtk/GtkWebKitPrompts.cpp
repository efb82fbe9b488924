// Nothing the page asks for puts an engine window over the game: dialogs and
// choosers are answered at once and permissions decided by the shell.
#include "platform/gtk/GtkWebKitView.h"

#include <string>

namespace platform::gtk {

namespace {

// The request's GObject type picks the kind, through WebKit's null-tolerant type-check macros.
// onPermissionRequest passes the result to the delegate, so a request type with no test here
// reaches it as other and is still decided there.
PermissionKind kindOf(WebKitPermissionRequest* request)
{
    if (WEBKIT_IS_NOTIFICATION_PERMISSION_REQUEST(request)) return PermissionKind::notifications;
    if (WEBKIT_IS_GEOLOCATION_PERMISSION_REQUEST(request)) return PermissionKind::geolocation;
    if (WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)) {
        auto* media = WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request);
        // Display capture is tested before audio and video, so a screen request is reported as
        // screenCapture whatever those two tests would say about it.
        if (webkit_user_media_permission_is_for_display_device(media)) return PermissionKind::screenCapture;
        const bool audio = webkit_user_media_permission_is_for_audio_device(media);
        const bool video = webkit_user_media_permission_is_for_video_device(media);
        // One request may cover both devices and gets one answer, so the pair has a kind of its
        // own: audio and video give cameraAndMicrophone, video alone gives camera, audio alone
        // gives microphone.
        if (audio && video) return PermissionKind::cameraAndMicrophone;
        return video ? PermissionKind::camera : PermissionKind::microphone;
    }
    if (WEBKIT_IS_DEVICE_INFO_PERMISSION_REQUEST(request)) return PermissionKind::mediaDeviceList;
    if (WEBKIT_IS_CLIPBOARD_PERMISSION_REQUEST(request)) return PermissionKind::clipboard;
    if (WEBKIT_IS_WEBSITE_DATA_ACCESS_PERMISSION_REQUEST(request)) return PermissionKind::storageAccess;
    if (WEBKIT_IS_POINTER_LOCK_PERMISSION_REQUEST(request)) return PermissionKind::pointerLock;
    if (WEBKIT_IS_MEDIA_KEY_SYSTEM_PERMISSION_REQUEST(request)) return PermissionKind::mediaKeySystem;
    return PermissionKind::other;
}

// The names navigator.permissions.query knows, as the shell's kinds.
PermissionKind kindOf(const char* name)
{
    // A null name cannot build a std::string, so it is replaced first and ends up as other. A
    // query names one device at a time, so this overload never yields cameraAndMicrophone;
    // "camera" and "microphone" are asked about separately.
    const std::string n = name ? name : "";
    if (n == "notifications" || n == "push") return PermissionKind::notifications;
    if (n == "geolocation") return PermissionKind::geolocation;
    if (n == "camera") return PermissionKind::camera;
    if (n == "microphone") return PermissionKind::microphone;
    if (n == "display-capture") return PermissionKind::screenCapture;
    if (n == "clipboard-read" || n == "clipboard-write") return PermissionKind::clipboard;
    if (n == "storage-access") return PermissionKind::storageAccess;
    if (n == "pointer-lock") return PermissionKind::pointerLock;
    return PermissionKind::other;
}

// The kind decides which setter onScriptDialog may call: WebKit's confirm setter fits confirm and
// before-unload dialogs, the text setter fits prompts.
PageDialogKind kindOf(WebKitScriptDialog* dialog)
{
    switch (webkit_script_dialog_get_dialog_type(dialog)) {
    case WEBKIT_SCRIPT_DIALOG_ALERT: return PageDialogKind::alert;
    case WEBKIT_SCRIPT_DIALOG_CONFIRM: return PageDialogKind::confirm;
    case WEBKIT_SCRIPT_DIALOG_PROMPT: return PageDialogKind::prompt;
    case WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM: return PageDialogKind::beforeUnload;
    }
    // Reached only for a type outside the cases above. Counting it as an alert means
    // onScriptDialog sets no reply on it.
    return PageDialogKind::alert;
}

} // namespace

// Runs once, from the constructor; a second call would connect each handler twice and the delegate
// would be asked twice. The handlers get a raw this, which the destructor uses to find and
// disconnect them. The download signal belongs to the network session instead of the view, so it
// needs its own disconnect there.
void GtkWebKitView::connectPrompts()
{
    g_signal_connect(view_.get(), "script-dialog", G_CALLBACK(&GtkWebKitView::onScriptDialog), this);
    g_signal_connect(view_.get(), "run-file-chooser", G_CALLBACK(&GtkWebKitView::onFileChooser), this);
    g_signal_connect(view_.get(), "run-color-chooser", G_CALLBACK(&GtkWebKitView::onColorChooser), this);
    g_signal_connect(view_.get(), "permission-request", G_CALLBACK(&GtkWebKitView::onPermissionRequest), this);
    g_signal_connect(view_.get(), "query-permission-state", G_CALLBACK(&GtkWebKitView::onPermissionQuery), this);
    g_signal_connect(view_.get(), "print", G_CALLBACK(&GtkWebKitView::onPrint), this);
    g_signal_connect(view_.get(), "authenticate", G_CALLBACK(&GtkWebKitView::onAuthenticate), this);
    g_signal_connect(view_.get(), "show-notification", G_CALLBACK(&GtkWebKitView::onShowNotification), this);
    // Left to the engine, a download would be written to the player's Downloads folder.
    if (WebKitNetworkSession* session = webkit_web_view_get_network_session(view_.get()))
        g_signal_connect(session, "download-started", G_CALLBACK(&GtkWebKitView::onDownloadStarted), this);
}

// Without a delegate (the shell is ending) the page still gets no window: a
// default answer, nothing confirmed, nothing chosen.
PageDialogAnswer GtkWebKitView::answer(const PageDialog& dialog)
{
    // The lock keeps the delegate alive until its answer is back, even if its last other owner
    // lets go during the call.
    if (auto delegate = delegate_.lock()) return delegate->answerPageDialog(dialog);
    return {};
}

// Answered before the handler returns, so the page's script never waits.
gboolean GtkWebKitView::onScriptDialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer data)
{
    auto* self = static_cast<GtkWebKitView*>(data);
    const char* message = webkit_script_dialog_get_message(dialog);
    const PageDialog asked{kindOf(dialog), message ? message : ""};
    // The delegate is called synchronously, and its reply has to be written into the dialog before
    // this handler returns.
    const PageDialogAnswer reply = self->answer(asked);
    switch (asked.kind) {
    case PageDialogKind::confirm:
    // The flag becomes the result of confirm() on the page; for a before-unload dialog, true lets
    // the page be left and false keeps it.
    case PageDialogKind::beforeUnload: webkit_script_dialog_confirm_set_confirmed(dialog, reply.confirmed); break;
    case PageDialogKind::prompt:
        // Text never set reads as null on the page.
        if (reply.text) webkit_script_dialog_prompt_set_text(dialog, reply.text->c_str());
        break;
    // An alert has no result to set, so returning is enough to let the script go on.
    default: break;
    }
    // TRUE marks the dialog as handled. With FALSE, WebKitGTK would go on to show a dialog of its
    // own.
    return TRUE;
}

gboolean GtkWebKitView::onFileChooser(WebKitWebView*, WebKitFileChooserRequest* request, gpointer data)
{
    // The delegate is told that the page asked, but its answer is not used: the request is
    // cancelled whatever it says.
    static_cast<GtkWebKitView*>(data)->answer({PageDialogKind::fileChooser, {}});
    // Returning TRUE makes this handler responsible for finishing the request, so it is cancelled
    // first and the page sees no file chosen.
    webkit_file_chooser_request_cancel(request);
    return TRUE;
}

gboolean GtkWebKitView::onColorChooser(WebKitWebView*, WebKitColorChooserRequest* request, gpointer data)
{
    static_cast<GtkWebKitView*>(data)->answer({PageDialogKind::colorChooser, {}});
    // Cancelling leaves the page's colour input with the value it had before the request.
    webkit_color_chooser_request_cancel(request);
    return TRUE;
}

gboolean GtkWebKitView::onPermissionRequest(WebKitWebView*, WebKitPermissionRequest* request, gpointer data)
{
    auto* self = static_cast<GtkWebKitView*>(data);
    auto delegate = self->delegate_.lock();
    // Without a delegate the test stops early and the request is denied. Either branch settles it
    // before TRUE is returned.
    if (delegate && delegate->decidePermission(kindOf(request))) webkit_permission_request_allow(request);
    else webkit_permission_request_deny(request);
    return TRUE;
}

// What the shell would answer a request, so a game does not keep asking.
gboolean GtkWebKitView::onPermissionQuery(WebKitWebView*, WebKitPermissionStateQuery* query, gpointer data)
{
    auto* self = static_cast<GtkWebKitView*>(data);
    auto delegate = self->delegate_.lock();
    // Goes through the same decidePermission as a real request, so both agree for a given kind. A
    // query for "push", for example, becomes notifications, and a true answer is reported as
    // granted. A missing delegate gives denied, as in onPermissionRequest.
    const bool allowed = delegate && delegate->decidePermission(kindOf(webkit_permission_state_query_get_name(query)));
    // The state is granted or denied, never prompt, because no later question to the player would
    // follow.
    webkit_permission_state_query_finish(query, allowed ? WEBKIT_PERMISSION_STATE_GRANTED : WEBKIT_PERMISSION_STATE_DENIED);
    return TRUE;
}

// Handled without a print operation: no dialog, and the page's window.print() returns at once.
gboolean GtkWebKitView::onPrint(WebKitWebView*, WebKitPrintOperation*, gpointer data)
{
    static_cast<GtkWebKitView*>(data)->answer({PageDialogKind::print, {}});
    return TRUE;
}

gboolean GtkWebKitView::onAuthenticate(WebKitWebView*, WebKitAuthenticationRequest* request, gpointer data)
{
    const char* host = webkit_authentication_request_get_host(request);
    // The host goes along as the dialog's text, so the delegate can tell which server asked. Its
    // answer is unused, as no credentials are ever supplied.
    static_cast<GtkWebKitView*>(data)->answer({PageDialogKind::authentication, host ? host : ""});
    webkit_authentication_request_cancel(request);
    return TRUE;
}

// Notifications are never permitted; should one come anyway, it is not shown.
gboolean GtkWebKitView::onShowNotification(WebKitWebView*, WebKitNotification*, gpointer) { return TRUE; }

// A page the engine cannot show, or one sent as an attachment, would be
// turned away or saved as a download; either way the game stays.
bool GtkWebKitView::refuseDownload(WebKitResponsePolicyDecision* decision)
{
    // Concerns only the document of the main frame. For frames and subresources, false leaves the
    // choice to the engine, and a download that results is cancelled in onDownloadStarted.
    if (!webkit_response_policy_decision_is_main_frame_main_resource(decision)) return false;
    WebKitURIResponse* response = webkit_response_policy_decision_get_response(decision);
    // A response that did not come over HTTP has no headers. The disposition then stays null and
    // the MIME type alone decides.
    SoupMessageHeaders* headers = response ? webkit_uri_response_get_http_headers(response) : nullptr;
    const char* disposition = headers ? soup_message_headers_get_one(headers, "Content-Disposition") : nullptr;
    // Compares the first ten characters without regard to case, so "Attachment; filename=a.zip"
    // counts and "inline" does not.
    const bool attachment = disposition && g_ascii_strncasecmp(disposition, "attachment", 10) == 0;
    // An HTML page without a disposition passes here. The same page sent as an attachment is
    // refused, and so is a type the engine cannot display.
    if (!attachment && webkit_response_policy_decision_is_mime_type_supported(decision)) return false;
    WebKitURIRequest* request = webkit_response_policy_decision_get_request(decision);
    const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
    answer({PageDialogKind::download, uri ? uri : ""});
    // Set before the decision is ignored, because ignoring it makes the engine report a failed
    // load, and onLoadFailed reads this flag to keep that from reaching the delegate as a second
    // message.
    refusedResponse_ = true;
    webkit_policy_decision_ignore(WEBKIT_POLICY_DECISION(decision));
    return true;
}

// Catches downloads that refuseDownload let through, such as one begun in a subframe. The delegate
// hears of the address before the download is cancelled.
void GtkWebKitView::onDownloadStarted(WebKitNetworkSession*, WebKitDownload* download, gpointer data)
{
    auto* self = static_cast<GtkWebKitView*>(data);
    WebKitURIRequest* request = webkit_download_get_request(download);
    const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
    self->answer({PageDialogKind::download, uri ? uri : ""});
    webkit_download_cancel(download);
}

} // namespace platform::gtk
