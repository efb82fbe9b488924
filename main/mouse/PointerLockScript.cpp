// The page side of the web's standard pointer lock, injected into every frame
// before the page's own scripts. The top frame's copy holds the lock and talks
// to the shell (the bridge's message handler out, window.VeskPointerLock in);
// same-origin frames hand their requests to it, so a canvas in a frame locks
// as in a browser.
//
// While locked, the engine's own move events (they carry the parked pointer)
// are held back by the shell and the shell's motion arrives as mousemove and
// pointermove at the locked element, movementX/Y unrounded, at the position
// where the lock began, with the buttons held now. Clicks and the wheel go to
// the locked element at that position too: one that lands elsewhere (the
// parked pointer is not where the lock began) is stopped and sent on to the
// locked element. Those events are made by a script, so isTrusted is false.
#include "main/app/AppDelegate.h"

namespace {

// A request waits in hub.pending while the shell decides and becomes hub.element once granted.
// request() checks the element, the activation and the focus, post(true) asks the shell, and
// granted() or refused() settles the promise; a target that left its document in the meantime
// gives the capture back. While a lock is held, another element takes it over without asking the
// shell again. lose() clears hub.element before it fires pointerlockchange, because handlers read
// pointerLockElement and must already see null. lose() posts the release to the shell, while
// released() does not, since there the shell has already ended the capture.
const char* const source = R"JS((function () {
  var define = Object.defineProperty;
  var hub = null;
  if (window === window.top) {
    hub = makeHub();
  } else {
    // A frame of another origin cannot reach the top frame: no lock for it.
    try { hub = window.top.VeskPointerLock && window.top.VeskPointerLock.hub; } catch (e) { hub = null; }
  }
  if (!hub) return;

  function makeHub() {
    var hub = { element: null, pending: null, at: null, buttons: 0, keys: {}, watchers: [] };
    function post(on) {
      try { window.webkit.messageHandlers.vesk.postMessage({ cmd: 'pointerLock', on: on }); } catch (e) {}
    }
    function fire(doc, type) {
      if (doc && doc.defaultView) doc.dispatchEvent(new doc.defaultView.Event(type, { bubbles: true }));
    }
    // pointerlockchange goes to each document that gains or loses the lock.
    function change(from, to) {
      var before = from && from.ownerDocument, after = to && to.ownerDocument;
      fire(before, 'pointerlockchange');
      if (after !== before) fire(after, 'pointerlockchange');
    }
    function unwatch() {
      hub.watchers.forEach(function (w) { w.disconnect(); });
      hub.watchers = [];
    }
    // As in a browser, an element taken out of its document ends the lock at once.
    function watch(element) {
      unwatch();
      var doc = element.ownerDocument, root = element.getRootNode();
      [doc, root === doc ? null : root].forEach(function (node) {
        if (!node) return;
        var observer = new doc.defaultView.MutationObserver(function () {
          if (hub.element && !hub.element.isConnected) hub.lose();
        });
        observer.observe(node, { childList: true, subtree: true });
        hub.watchers.push(observer);
      });
    }
    function lockTo(element) {
      var old = hub.element;
      hub.element = element;
      watch(element);
      change(old, element);
    }
    hub.windowOf = function (element) { return element.ownerDocument.defaultView; };
    // The window, not the frame: a click into a frame moves the focus only after it.
    hub.focused = function () { return document.hasFocus(); };
    hub.request = function (target, at, resolve, reject) {
      if (hub.element) {
        if (hub.element !== target) lockTo(target);
        resolve();
        return;
      }
      if (hub.pending) hub.pending.reject(new DOMException('Pointer lock was asked for again.', 'AbortError'));
      hub.pending = { target: target, at: at, resolve: resolve, reject: reject };
      post(true);
    };
    hub.exit = function (doc) {
      var asked = hub.pending;
      if (asked && asked.target.ownerDocument === doc) {
        hub.pending = null;
        post(false);
        asked.reject(new DOMException('Pointer lock was left.', 'AbortError'));
      }
      if (!hub.element || hub.element.ownerDocument !== doc) return;
      hub.lose();
    };
    hub.lose = function () {
      var old = hub.element;
      if (!old) return;
      hub.element = null;
      unwatch();
      post(false);
      change(old, null);
    };
    function failure(doc, message, name) {
      console.error(message);
      fire(doc, 'pointerlockerror');
      return new DOMException(message, name || 'NotAllowedError');
    }
    hub.failure = failure;
    function dispatch(type, Kind, dx, dy, extra) {
      var element = hub.element, at = hub.at, keys = hub.keys;
      var init = { bubbles: true, cancelable: true, composed: true, view: hub.windowOf(element),
                   clientX: at.clientX, clientY: at.clientY, screenX: at.screenX, screenY: at.screenY,
                   buttons: hub.buttons, ctrlKey: !!keys.ctrlKey, shiftKey: !!keys.shiftKey,
                   altKey: !!keys.altKey, metaKey: !!keys.metaKey };
      for (var key in extra) init[key] = extra[key];
      var e = new Kind(type, init);
      define(e, 'movementX', { value: dx });
      define(e, 'movementY', { value: dy });
      element.dispatchEvent(e);
    }
    define(window, 'VeskPointerLock', { value: Object.freeze({
      hub: hub,
      granted: function () {
        var asked = hub.pending;
        hub.pending = null;
        if (!asked || !asked.target.isConnected) {
          post(false);
          if (asked) asked.reject(failure(asked.target.ownerDocument, 'Pointer lock needs an element in the document.', 'WrongDocumentError'));
          return;
        }
        hub.at = asked.at;
        lockTo(asked.target);
        asked.resolve();
      },
      refused: function (message) {
        var asked = hub.pending;
        hub.pending = null;
        if (asked) asked.reject(failure(asked.target.ownerDocument, message));
      },
      // The shell ended the capture: focus loss, or Escape, which in the
      // page's full screen ends that as well, as one Escape does in a browser.
      released: function (escape) {
        var asked = hub.pending;
        hub.pending = null;
        if (asked) asked.reject(failure(asked.target.ownerDocument, 'Pointer lock was lost.', 'AbortError'));
        if (escape && document.fullscreenElement) document.exitFullscreen().catch(function () {});
        var old = hub.element;
        if (!old) return;
        hub.element = null;
        unwatch();
        change(old, null);
      },
      motion: function (dx, dy) {
        var element = hub.element;
        if (!element) return;
        if (!element.isConnected) { hub.lose(); return; }
        var w = hub.windowOf(element);
        if (typeof w.PointerEvent === 'function')
          dispatch('pointermove', w.PointerEvent, dx, dy, { pointerId: 1, pointerType: 'mouse', isPrimary: true,
                   button: -1, pressure: hub.buttons ? 0.5 : 0, width: 1, height: 1 });
        if (hub.element) dispatch('mousemove', w.MouseEvent, dx, dy, { button: 0 });
      }
    }) });
    return hub;
  }

  // What this frame contributes: its document's API, its activation and the
  // last place the mouse was seen in it.
  var last = { clientX: 0, clientY: 0, screenX: 0, screenY: 0 }, lastActivation = -Infinity;
  var now = function () { return performance.now(); };
  function remember(e) { last = { clientX: e.clientX, clientY: e.clientY, screenX: e.screenX, screenY: e.screenY }; }
  // A click or a key press, as browsers count one for a few seconds.
  function activated() {
    var user = navigator.userActivation;
    if (user && typeof user.isActive === 'boolean') return user.isActive;
    return now() - lastActivation < 5000;
  }
  function keys(e) { hub.keys = { ctrlKey: e.ctrlKey, shiftKey: e.shiftKey, altKey: e.altKey, metaKey: e.metaKey }; }
  ['mousedown', 'mouseup', 'pointerdown', 'pointerup', 'click', 'keydown', 'keyup', 'touchend'].forEach(function (type) {
    window.addEventListener(type, function (e) {
      if (!e.isTrusted) return;
      keys(e);
      if (typeof e.buttons === 'number' && type !== 'click') hub.buttons = e.buttons;
      if (e.key === 'Escape') return;
      lastActivation = now();
      if (!hub.element && type === 'mousedown') remember(e);
    }, true);
  });
  ['mousemove', 'pointermove'].forEach(function (type) {
    window.addEventListener(type, function (e) {
      if (!e.isTrusted) return;
      if (hub.element) e.stopImmediatePropagation();
      else if (type === 'mousemove') remember(e);
    }, true);
  });

  // While locked, every button and wheel event belongs to the locked element,
  // at the lock's position, wherever the pointer is.
  function pin(e, at, element) {
    var box = element.getBoundingClientRect();
    var values = { clientX: at.clientX, clientY: at.clientY, x: at.clientX, y: at.clientY, screenX: at.screenX,
                   screenY: at.screenY, pageX: at.clientX + window.scrollX, pageY: at.clientY + window.scrollY,
                   offsetX: at.clientX - box.left, offsetY: at.clientY - box.top, movementX: 0, movementY: 0 };
    for (var key in values) define(e, key, { value: values[key], configurable: true });
  }
  function resend(e, element) {
    var w = hub.windowOf(element), at = hub.at;
    var Kind = e.type === 'wheel' ? w.WheelEvent : e.type.lastIndexOf('pointer', 0) === 0 ? w.PointerEvent : w.MouseEvent;
    var init = { bubbles: e.bubbles, cancelable: e.cancelable, composed: true, view: w, detail: e.detail,
                 clientX: at.clientX, clientY: at.clientY, screenX: at.screenX, screenY: at.screenY,
                 button: e.button, buttons: e.buttons, ctrlKey: e.ctrlKey, shiftKey: e.shiftKey,
                 altKey: e.altKey, metaKey: e.metaKey };
    if (e.type === 'wheel') {
      init.deltaX = e.deltaX; init.deltaY = e.deltaY; init.deltaZ = e.deltaZ; init.deltaMode = e.deltaMode;
    } else if (Kind === w.PointerEvent) {
      init.pointerId = e.pointerId; init.pointerType = e.pointerType; init.isPrimary = e.isPrimary;
      init.pressure = e.pressure; init.width = e.width; init.height = e.height;
    }
    var copy = new Kind(e.type, init);
    define(copy, 'movementX', { value: 0 });
    define(copy, 'movementY', { value: 0 });
    element.dispatchEvent(copy);
  }
  ['mousedown', 'mouseup', 'click', 'dblclick', 'auxclick', 'contextmenu', 'pointerdown', 'pointerup', 'wheel'].forEach(function (type) {
    window.addEventListener(type, function (e) {
      var element = hub.element;
      if (!e.isTrusted || !element) return;
      if (e.target === element) { pin(e, hub.at, element); return; }
      e.stopImmediatePropagation();
      // A cancelled pointerdown would take the mousedown after it away.
      if (e.cancelable && type.lastIndexOf('pointer', 0) !== 0) e.preventDefault();
      resend(e, element);
    }, { capture: true, passive: false });
  });
  // A frame that goes away takes its lock with it.
  window.addEventListener('pagehide', function () {
    if (hub.element && hub.element.ownerDocument === document) hub.lose();
  });

  function request() {
    var target = this, resolve, reject;
    var promise = new Promise(function (yes, no) { resolve = yes; reject = no; });
    // A page that only listens for the events leaves no rejection unhandled.
    promise.catch(function () {});
    if (!(target instanceof Element) || !target.isConnected || target.ownerDocument !== document) {
      reject(hub.failure(document, 'Pointer lock needs an element in the document.', 'WrongDocumentError'));
    } else if (!hub.element && !activated()) {
      reject(hub.failure(document, 'Pointer lock needs a click or a key press first.'));
    } else if (!hub.element && !hub.focused()) {
      reject(hub.failure(document, 'Pointer lock needs the window to have the focus.', 'WrongDocumentError'));
    } else {
      hub.request(target, last, resolve, reject);
    }
    return promise;
  }
  function exit() { hub.exit(this); }
  // The locked element as seen from a document: its shadow host there, none
  // when it is in another document.
  function lockedIn(node) {
    var element = hub.element;
    while (element) {
      var root = element.getRootNode();
      if (root === node) return element;
      element = root && root.host || null;
    }
    return null;
  }
  define(Element.prototype, 'requestPointerLock', { value: request, writable: true, configurable: true });
  define(Document.prototype, 'exitPointerLock', { value: exit, writable: true, configurable: true });
  define(Document.prototype, 'pointerLockElement', {
    get: function () { return lockedIn(this); }, configurable: true });
  if (typeof ShadowRoot === 'function')
    define(ShadowRoot.prototype, 'pointerLockElement', {
      get: function () { return lockedIn(this); }, configurable: true });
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
})();)JS";

} // namespace

// The order of listeners in the script matters. They sit in the window's capture phase, and the
// one that copies buttons and keys into the hub is registered before the one that stops and
// resends clicks; the other way round, a stopped click would leave hub.buttons stale for the next
// motion. Copies made by resend() are untrusted, so the isTrusted tests let them pass instead of
// catching them again. pin() works out the offsets for the lock's position: with clientX 300 and
// an element whose box starts at 120, offsetX reads 180.
const std::string& AppDelegate::pointerLockScript()
{
    // Copied from the literal once, on the first call; C++ makes the setup of a local static
    // thread-safe. The raw string ends at the first closing parenthesis followed by JS and a
    // double quote, so the script must never contain that sequence. Backslashes in it reach the
    // page as written, without C++ escapes. The script has to run as a whole by itself: it is one
    // function called on the spot, and it returns early, defining nothing, in a frame that finds
    // no hub.
    static const std::string script = source;
    // The reference stays good until static objects are destroyed at exit, so a caller can use it
    // without a copy. The text holds no state; the lock lives in the hub the top frame builds when
    // it runs. There motion(1.5, -2) sends a pointermove and then a mousemove, both with movementX
    // 1.5 and movementY -2 and an unchanged clientX. hub.element is tested again between the two,
    // because a pointermove handler may have ended the lock. lockedIn() climbs from the locked
    // element through shadow hosts until it reaches the root that asked, so a document sees the
    // host and not the element inside.
    return script;
}
