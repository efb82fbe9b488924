// The web's standard Gamepad API, served by the shell's own pads: the engine's
// gamepads ignore the settings Steam hides physical pads with, miss pads inside
// containers and cannot rumble, so its feature is off and this takes its place.
#include "main/app/AppDelegate.h"

namespace {

// Runs before the page's own scripts. The shell pushes what changed, at most
// once a frame, through window.VeskGamepads.update; getGamepads() only reads
// what is here. The first use of the API asks the shell to start ("gamepads"),
// so a page without pads costs nothing. As in browsers: pads stay hidden until
// a button is pressed or a stick pushed past half-way; a pad's objects are
// snapshots, replaced when its state changes; in each update a slot's
// gamepaddisconnected comes before its gamepadconnected, slot by slot.
const char* const source = R"JS((function () {
  var define = Object.defineProperty, freeze = Object.freeze, create = Object.create;
  var now = function () { return performance.now(); };
  var slotCount = 8, maxEffectMillis = 5000;
  function post(msg) { try { window.webkit.messageHandlers.vesk.postMessage(msg); } catch (e) {} }
  var started = false;
  function start() { if (!started) { started = true; post({ cmd: 'gamepads' }); } }
  var internal = new WeakMap();
  function illegal() { throw new TypeError('Illegal constructor'); }
  function getter(proto, name, read) {
    define(proto, name, { get: function () {
      var own = internal.get(this);
      if (!own) throw new TypeError('Illegal invocation');
      return read(own);
    }, enumerable: true, configurable: true });
  }
  function iface(name, ctor) {
    define(ctor.prototype, Symbol.toStringTag, { value: name, configurable: true });
    define(window, name, { value: ctor, writable: true, configurable: true });
    return ctor;
  }

  var GamepadButton = iface('GamepadButton', function GamepadButton() { illegal(); });
  getter(GamepadButton.prototype, 'pressed', function (b) { return b.pressed; });
  getter(GamepadButton.prototype, 'touched', function (b) { return b.touched; });
  getter(GamepadButton.prototype, 'value', function (b) { return b.value; });

  var Gamepad = iface('Gamepad', function Gamepad() { illegal(); });
  getter(Gamepad.prototype, 'id', function (g) { return g.pad.id; });
  getter(Gamepad.prototype, 'index', function (g) { return g.pad.index; });
  getter(Gamepad.prototype, 'connected', function (g) { return g.connected; });
  getter(Gamepad.prototype, 'timestamp', function (g) { return g.timestamp; });
  getter(Gamepad.prototype, 'mapping', function () { return 'standard'; });
  getter(Gamepad.prototype, 'axes', function (g) { return g.axes; });
  getter(Gamepad.prototype, 'buttons', function (g) { return g.buttons; });
  getter(Gamepad.prototype, 'vibrationActuator', function (g) { return actuatorOf(g.pad); });

  var GamepadHapticActuator = iface('GamepadHapticActuator', function GamepadHapticActuator() { illegal(); });
  getter(GamepadHapticActuator.prototype, 'type', function () { return 'dual-rumble'; });
  getter(GamepadHapticActuator.prototype, 'effects', function (h) { return h.effects; });
  define(GamepadHapticActuator.prototype, 'playEffect', { value: function (type, params) {
    var own = internal.get(this);
    if (!own) return Promise.reject(new TypeError('Illegal invocation'));
    return play(own, type, params);
  }, writable: true, enumerable: true, configurable: true });
  define(GamepadHapticActuator.prototype, 'reset', { value: function () {
    var own = internal.get(this);
    if (!own) return Promise.reject(new TypeError('Illegal invocation'));
    return reset(own);
  }, writable: true, enumerable: true, configurable: true });

  var eventPads = new WeakMap();
  var GamepadEvent = iface('GamepadEvent', class GamepadEvent extends Event {
    constructor(type, init) {
      var pad = init == null ? null : init.gamepad;
      if (pad === undefined) pad = null;
      if (pad !== null && !(internal.has(pad) && pad instanceof Gamepad))
        throw new TypeError("Failed to construct 'GamepadEvent': member gamepad is not of type Gamepad.");
      super(type, init);
      eventPads.set(this, pad);
    }
    get gamepad() { return eventPads.get(this); }
  });

  // What each slot holds: the pad's connection and its latest state.
  var slots = [];
  for (var n = 0; n < slotCount; ++n) slots.push(null);
  var exposed = false;
  function snapshot(pad) {
    if (pad.current) return pad.current;
    var buttons = [];
    for (var i = 0; i < pad.values.length; ++i) {
      var b = create(GamepadButton.prototype);
      internal.set(b, { pressed: !!(pad.pressed & (1 << i)), touched: !!(pad.touched & (1 << i)),
                        value: pad.values[i] });
      buttons.push(b);
    }
    var g = create(Gamepad.prototype);
    internal.set(g, { pad: pad, connected: true, timestamp: pad.timestamp, axes: freeze(pad.axes.slice()),
                      buttons: freeze(buttons) });
    pad.current = g;
    return g;
  }
  function gesture(pad) {
    if (pad.pressed) return true;
    for (var i = 0; i < pad.axes.length; ++i) if (Math.abs(pad.axes[i]) > 0.5) return true;
    return false;
  }
  // WebKitGTK 2.50 ends the web process when a page listens on the window for
  // gamepadconnected or gamepaddisconnected while the engine's Gamepads feature
  // is off: such listeners go to the engine under names of their own, and the
  // events come with those names and read as the standard ones.
  var inner = { gamepadconnected: 'vesk-gamepadconnected', gamepaddisconnected: 'vesk-gamepaddisconnected' };
  function fire(type, g) {
    var e = new GamepadEvent(inner[type], { gamepad: g, cancelable: true });
    define(e, 'type', { value: type, enumerable: true });
    window.dispatchEvent(e);
  }

  function actuatorOf(pad) {
    if (!pad.fx.length) return null;
    if (!pad.actuator) {
      pad.actuator = create(GamepadHapticActuator.prototype);
      internal.set(pad.actuator, { pad: pad, effects: freeze(pad.fx.slice()), playing: null });
    }
    return pad.actuator;
  }
  function finish(h, result) {
    var effect = h.playing;
    if (!effect) return;
    h.playing = null;
    clearTimeout(effect.timer);
    effect.resolve(result);
  }
  function rumble(h, effect) {
    post({ cmd: 'gamepadRumble', pad: h.pad.key, duration: effect.duration, strong: effect.strong, weak: effect.weak,
           left: effect.left, right: effect.right });
  }
  function number(params, name) {
    var v = params == null ? undefined : params[name];
    if (v === undefined) return 0;
    v = Number(v);
    if (!isFinite(v)) throw new TypeError("Failed to execute 'playEffect': the " + name + ' is not a finite number.');
    return v;
  }
  function play(h, type, params) {
    try {
      if (type !== 'dual-rumble' && type !== 'trigger-rumble')
        throw new TypeError("Failed to execute 'playEffect': '" + type + "' is not a valid effect type.");
      if (params != null && typeof params !== 'object' && typeof params !== 'function')
        throw new TypeError("Failed to execute 'playEffect': the parameters are not an object.");
      var effect = { duration: number(params, 'duration'), delay: number(params, 'startDelay'),
                     strong: number(params, 'strongMagnitude'), weak: number(params, 'weakMagnitude'),
                     left: number(params, 'leftTrigger'), right: number(params, 'rightTrigger') };
    } catch (e) { return Promise.reject(e); }
    function unit(v) { return v >= 0 && v <= 1; }
    if (effect.duration < 0 || effect.delay < 0 || !unit(effect.strong) || !unit(effect.weak) || !unit(effect.left) ||
        !unit(effect.right) || effect.duration + effect.delay > maxEffectMillis)
      return Promise.resolve('invalid-parameter');
    if (h.effects.indexOf(type) < 0) return Promise.resolve('not-supported');
    if (type === 'dual-rumble') effect.left = effect.right = 0;
    if (!h.pad.connected) return Promise.reject(new DOMException('The gamepad is not connected.', 'InvalidStateError'));
    finish(h, 'preempted');
    return new Promise(function (resolve) {
      effect.resolve = resolve;
      h.playing = effect;
      effect.timer = setTimeout(function () {
        if (h.playing !== effect) return;
        rumble(h, effect);
        effect.timer = setTimeout(function () { if (h.playing === effect) finish(h, 'complete'); }, effect.duration);
      }, effect.delay);
    });
  }
  function reset(h) {
    if (!h.pad.connected) return Promise.reject(new DOMException('The gamepad is not connected.', 'InvalidStateError'));
    finish(h, 'preempted');
    rumble(h, { duration: 0, strong: 0, weak: 0, left: 0, right: 0 });
    return Promise.resolve('complete');
  }

  function gone(pad) {
    pad.connected = false;
    if (pad.actuator) finish(internal.get(pad.actuator), 'preempted');
  }
  define(window, 'VeskGamepads', { value: freeze({
    update: function (entries) {
      var left = [];
      entries.forEach(function (e) {
        var pad = slots[e.i];
        if (e.gone) {
          if (pad && pad.key === e.k) {
            var last = exposed && pad.announced ? snapshot(pad) : null;
            if (last) internal.get(last).connected = false;
            gone(pad);
            slots[e.i] = null;
            if (last) left[e.i] = last;
          }
          return;
        }
        if (e.id !== undefined) {
          pad = slots[e.i] = { key: e.k, index: e.i, id: e.id, fx: e.fx, connected: true, announced: false };
        } else if (!pad || pad.key !== e.k) return;
        pad.values = e.b; pad.pressed = e.p; pad.touched = e.t; pad.axes = e.a;
        pad.timestamp = now();
        pad.current = null;
      });
      if (!exposed) {
        if (!slots.some(function (pad) { return pad && gesture(pad); })) return;
        exposed = true;
      }
      for (var i = 0; i < slotCount; ++i) {
        if (left[i]) fire('gamepaddisconnected', left[i]);
        var pad = slots[i];
        if (pad && !pad.announced) { pad.announced = true; fire('gamepadconnected', snapshot(pad)); }
      }
    }
  }) });

  define(Navigator.prototype, 'getGamepads', { value: function getGamepads() {
    start();
    return slots.map(function (pad) { return exposed && pad && pad.announced ? snapshot(pad) : null; });
  }, writable: true, enumerable: true, configurable: true });
  // A page that only listens for pads starts them too.
  var listen = EventTarget.prototype.addEventListener, unlisten = EventTarget.prototype.removeEventListener;
  function renamed(target, args) {
    if (target !== window || typeof args[0] !== 'string' || !inner.hasOwnProperty(args[0])) return args;
    args = Array.prototype.slice.call(args);
    args[0] = inner[args[0]];
    return args;
  }
  define(EventTarget.prototype, 'addEventListener', { value: function addEventListener(type, callback) {
    var args = renamed(this, arguments);
    if (args !== arguments) start();
    return listen.apply(this, args);
  }, writable: true, enumerable: true, configurable: true });
  define(EventTarget.prototype, 'removeEventListener', { value: function removeEventListener(type, callback) {
    return unlisten.apply(this, renamed(this, arguments));
  }, writable: true, enumerable: true, configurable: true });
  ['ongamepadconnected', 'ongamepaddisconnected'].forEach(function (property) {
    if (property in window) return;
    var handler = null, type = property.slice(2);
    function call(e) { if (typeof handler === 'function') return handler.call(this, e); }
    define(window, property, {
      get: function () { return handler; },
      set: function (fn) {
        handler = typeof fn === 'function' || (fn !== null && typeof fn === 'object') ? fn : null;
        if (handler) { start(); listen.call(window, inner[type], call); }
        else unlisten.call(window, inner[type], call);
      }, enumerable: true, configurable: true });
  });
})();)JS";

} // namespace

// update() takes entries with the slot in i and the pad's key in k. An entry with an id fills the
// slot anew; one without changes only a pad with the same key, so it cannot alter another pad that
// has taken the slot. The masks p and t hold one bit per button: p = 5 marks buttons 0 and 2 as
// pressed. snapshot() keeps its object in pad.current until the next entry clears it, so
// getGamepads() returns the same object while nothing changes. The first gesture on one pad
// reveals them all; an axis at exactly 0.5 is not enough, 0.51 is.
const std::string& AppDelegate::gamepadScript()
{
    // Built once, on the first call; the raw string ends at the first closing parenthesis followed
    // by JS and a double quote, so the script must not contain that. In it each actuator plays one
    // effect: finish() clears the timer and resolves the old promise as preempted before a new
    // effect is stored, and the timers compare h.playing with their own effect so that an old one
    // cannot complete its successor. Delay and duration count together against the limit: 3000
    // plus 2500 makes 5500 and resolves as invalid-parameter without touching the effect now
    // playing.
    static const std::string script = source;
    // Returned by reference to the static, so no call copies the text. In the script,
    // addEventListener and removeEventListener must rename the two pad events alike, or a listener
    // could be added and never removed. renamed() returns the same arguments object unless it
    // changed the name, which is how addEventListener knows to start the pads only for those
    // events. update() first applies all entries and only then fires, so a handler that calls
    // getGamepads() finds lost pads already out of their slots; left keeps their last snapshots,
    // marked as not connected, for the events.
    return script;
}
