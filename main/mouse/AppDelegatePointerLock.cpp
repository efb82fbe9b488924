// The web's standard pointer lock, served by the shell's own capture: the
// engine's lock delivers only part of the motion on X11 and loses much of it on
// Wayland, so its permission stays denied and the page's calls are answered here.
#include "main/app/AppDelegate.h"
#include "main/common/Log.h"
#include "main/mouse/MouseCapture.h"

namespace {

// Runs before the page's own scripts. The page asks through the bridge's
// message handler; the shell answers through window.VeskPointerLock. Motion
// arrives as mousemove (and pointermove) events at the locked element, their
// movementX/Y the shell's deltas unrounded, their positions those of the lock's
// start; the engine's own move events, which carry the parked pointer, are held
// back meanwhile.
const char* const source = R"JS((function () {
  var define = Object.defineProperty, now = function () { return performance.now(); };
  function post(on) {
    try { window.webkit.messageHandlers.vesk.postMessage({ cmd: 'pointerLock', on: on }); } catch (e) {}
  }
  var element = null, pending = null, lastActivation = -Infinity;
  var at = { clientX: 0, clientY: 0, screenX: 0, screenY: 0, buttons: 0 };
  function remember(e) {
    at = { clientX: e.clientX, clientY: e.clientY, screenX: e.screenX, screenY: e.screenY, buttons: e.buttons };
  }
  // A click or a key press, as browsers count one for a few seconds.
  function activated() {
    var user = navigator.userActivation;
    if (user && typeof user.isActive === 'boolean') return user.isActive;
    return now() - lastActivation < 5000;
  }
  ['mousedown', 'mouseup', 'pointerdown', 'pointerup', 'click', 'keydown', 'keyup', 'touchend'].forEach(function (type) {
    window.addEventListener(type, function (e) {
      if (!e.isTrusted || e.key === 'Escape') return;
      lastActivation = now();
      if (!element && type === 'mousedown') remember(e);
    }, true);
  });
  function fire(type) { document.dispatchEvent(new Event(type, { bubbles: true })); }
  function failure(message, name) {
    console.error(message);
    fire('pointerlockerror');
    return new DOMException(message, name || 'NotAllowedError');
  }
  function request() {
    var target = this, resolve, reject;
    var promise = new Promise(function (yes, no) { resolve = yes; reject = no; });
    // A page that only listens for the events leaves no rejection unhandled.
    promise.catch(function () {});
    if (!(target instanceof Element) || !target.isConnected || target.ownerDocument !== document) {
      reject(failure('Pointer lock needs an element in the document.', 'WrongDocumentError'));
    } else if (element) {
      if (element !== target) { element = target; fire('pointerlockchange'); }
      resolve();
    } else if (!activated()) {
      reject(failure('Pointer lock needs a click or a key press first.'));
    } else if (!document.hasFocus()) {
      reject(failure('Pointer lock needs the window to have the focus.', 'WrongDocumentError'));
    } else {
      if (pending) pending.reject(new DOMException('Pointer lock was asked for again.', 'AbortError'));
      pending = { target: target, resolve: resolve, reject: reject };
      post(true);
    }
    return promise;
  }
  function exit() {
    var asked = pending;
    pending = null;
    if (asked) { post(false); asked.reject(new DOMException('Pointer lock was left.', 'AbortError')); }
    if (!element) return;
    element = null;
    post(false);
    fire('pointerlockchange');
  }
  define(Element.prototype, 'requestPointerLock', { value: request, writable: true, configurable: true });
  define(Document.prototype, 'exitPointerLock', { value: exit, writable: true, configurable: true });
  define(Document.prototype, 'pointerLockElement', {
    get: function () { return this === document ? element : null; }, configurable: true });
  ['onpointerlockchange', 'onpointerlockerror'].forEach(function (property) {
    if (property in Document.prototype) return;
    var handlers = new WeakMap(), type = property.slice(2);
    define(Document.prototype, property, {
      get: function () { var h = handlers.get(this); return h ? h.fn : null; },
      set: function (fn) {
        var old = handlers.get(this);
        if (old) this.removeEventListener(type, old.call);
        if (typeof fn !== 'function') { handlers.delete(this); return; }
        var entry = { fn: fn, call: function (e) { return entry.fn.call(this, e); } };
        handlers.set(this, entry);
        this.addEventListener(type, entry.call);
      }, configurable: true });
  });
  ['mousemove', 'pointermove'].forEach(function (type) {
    window.addEventListener(type, function (e) {
      if (!e.isTrusted) return;
      if (element) e.stopImmediatePropagation();
      else if (type === 'mousemove') remember(e);
    }, true);
  });
  window.addEventListener('keydown', function (e) {
    if (e.isTrusted && e.key === 'Escape' && element) exit();
  }, true);
  function dispatch(type, Kind, dx, dy, extra) {
    var init = { bubbles: true, cancelable: true, composed: true, view: window, clientX: at.clientX,
                 clientY: at.clientY, screenX: at.screenX, screenY: at.screenY, buttons: at.buttons };
    for (var key in extra) init[key] = extra[key];
    var e = new Kind(type, init);
    define(e, 'movementX', { value: dx });
    define(e, 'movementY', { value: dy });
    element.dispatchEvent(e);
  }
  define(window, 'VeskPointerLock', { value: Object.freeze({
    granted: function () {
      var asked = pending;
      pending = null;
      if (!asked) { post(false); return; }
      element = asked.target;
      fire('pointerlockchange');
      asked.resolve();
    },
    refused: function (message) {
      var asked = pending;
      pending = null;
      if (asked) asked.reject(failure(message));
    },
    released: function () {
      var asked = pending;
      pending = null;
      if (asked) asked.reject(failure('Pointer lock was lost.', 'AbortError'));
      if (!element) return;
      element = null;
      fire('pointerlockchange');
    },
    motion: function (dx, dy) {
      if (!element) return;
      if (!element.isConnected) { exit(); return; }
      if (typeof PointerEvent === 'function')
        dispatch('pointermove', PointerEvent, dx, dy, { pointerId: 1, pointerType: 'mouse', isPrimary: true });
      if (element) dispatch('mousemove', MouseEvent, dx, dy, {});
    }
  }) });
})();)JS";

} // namespace

const std::string& AppDelegate::pointerLockScript()
{
    static const std::string script = source;
    return script;
}

void AppDelegate::pointerLock(const platform::PageValue& message)
{
    using Holder = MouseCapture::Holder;
    const auto on = message.member("on");
    if (on->kind() != platform::PageValue::Kind::boolean || !on->boolean()) {
        mouse().release(Holder::pointerLock);
        return;
    }
    mouse().capture(Holder::pointerLock);
    if (!webView) return;
    if (mouse().captured() && mouse().holder() == Holder::pointerLock) {
        webView->evaluateScript("window.VeskPointerLock && window.VeskPointerLock.granted()");
        return;
    }
    const std::string reason = window && !smoke && !window->isKeyWindow()
                                   ? "Pointer lock needs the window to have the focus."
                                   : "Pointer lock is not available: this session cannot capture the pointer.";
    if (debug) Log::line("pointer lock refused: " + reason);
    webView->evaluateScript("window.VeskPointerLock && window.VeskPointerLock.refused(" + jsString(reason) + ")");
}
