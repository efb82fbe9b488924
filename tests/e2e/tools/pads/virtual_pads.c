/* Virtual pads inside the shell's own process, standing for real ones where no
 * device can be plugged in: preloaded (LD_PRELOAD) into the shell, it attaches
 * SDL virtual joysticks when told so on the named pipe VESK_TEST_PADS, on the
 * shell's main loop, and writes what it did and every rumble SDL asked of a pad
 * to VESK_TEST_PADS_LOG. Arriving and leaving, it touches /dev/input as a
 * device node would (the case gives the shell a /dev/input of its own), so the
 * shell hears of it the way it hears of real pads.
 *   attach NAME VENDOR PRODUCT [rumble] [triggers]   (NAME with _ for blanks)
 *   button NAME BUTTON 0|1    axis NAME AXIS VALUE      tap NAME BUTTON
 *   detach NAME               read NAME (the axes as SDL's game-controller layer reports them)
 *   sweep NAME 0|1            the left stick moves a step at each of SDL's reads (for benchmarks)
 * BUTTON and AXIS are SDL's names (a, b, x, y, dpup, leftshoulder, ...; leftx,
 * lefttrigger, ...): the pad's own input bound to it is set, so VALUE is what
 * the device reports (triggers too from -32768 at rest to 32767).
 */
#include <SDL.h>
#include <errno.h>
#include <fcntl.h>
#include <glib-unix.h>
#include <glib.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#define MAX_PADS 8

struct Pad {
    char name[64];
    SDL_Joystick* joystick;
    SDL_GameController* controller; /* for its bindings: which input is which */
    SDL_JoystickID instance;
    Uint8 hat; /* D-pad directions held, where the layout binds them to a hat */
    int sweep; /* the left stick's input, moved at each update; -1 when still */
    int sweepValue;
};

static struct Pad pads[MAX_PADS];
static FILE* logFile;
static GString* pending;

static void say(const char* format, ...) G_GNUC_PRINTF(1, 2);
static void say(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    vfprintf(logFile, format, args);
    va_end(args);
    fputc('\n', logFile);
    fflush(logFile);
}

static struct Pad* find(const char* name)
{
    for (int i = 0; i < MAX_PADS; ++i)
        if (pads[i].joystick && strcmp(pads[i].name, name) == 0) return &pads[i];
    say("error: no pad %s", name);
    return NULL;
}

/* What a device node appearing or going does to /dev/input. */
static void touchInputFolder(void)
{
    int fd = open("/dev/input/event999", O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    if (fd < 0) {
        say("error: cannot touch /dev/input: %s", strerror(errno));
        return;
    }
    close(fd);
    unlink("/dev/input/event999");
}

static int axisInput(struct Pad* pad, const char* name);

/* SDL asks a virtual pad for its state at each update. */
static void SDLCALL onUpdate(void* data)
{
    struct Pad* pad = data;
    if (pad->sweep < 0 || !pad->joystick) return;
    pad->sweepValue = (pad->sweepValue + 97) % 65536;
    SDL_JoystickSetVirtualAxis(pad->joystick, pad->sweep, (Sint16)(pad->sweepValue - 32768));
}

static int SDLCALL onRumble(void* data, Uint16 low, Uint16 high)
{
    say("rumble %s %u %u", ((struct Pad*)data)->name, low, high);
    return 0;
}

static int SDLCALL onTriggers(void* data, Uint16 left, Uint16 right)
{
    say("triggers %s %u %u", ((struct Pad*)data)->name, left, right);
    return 0;
}

static void attach(char** words, int count)
{
    if (count < 4) {
        say("error: attach NAME VENDOR PRODUCT [rumble] [triggers]");
        return;
    }
    struct Pad* pad = NULL;
    for (int i = 0; i < MAX_PADS && !pad; ++i)
        if (!pads[i].joystick) pad = &pads[i];
    if (!pad) return;
    g_strlcpy(pad->name, words[1], sizeof pad->name);
    char* shown = g_strdup(words[1]);
    g_strdelimit(shown, "_", ' ');
    SDL_VirtualJoystickDesc desc;
    SDL_zero(desc);
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    desc.naxes = SDL_CONTROLLER_AXIS_MAX;
    desc.nbuttons = 15; /* A to D-pad right: the standard layout's buttons */
    desc.nhats = 1;     /* for mappings SDL knows by the ids, whose D-pad is a hat */
    desc.vendor_id = (Uint16)strtoul(words[2], NULL, 16);
    desc.product_id = (Uint16)strtoul(words[3], NULL, 16);
    desc.button_mask = (1u << 15) - 1;
    desc.axis_mask = (1u << SDL_CONTROLLER_AXIS_MAX) - 1;
    desc.name = shown;
    desc.userdata = pad;
    desc.Update = onUpdate;
    pad->sweep = -1;
    for (int i = 4; i < count; ++i) {
        if (strcmp(words[i], "rumble") == 0) desc.Rumble = onRumble;
        if (strcmp(words[i], "triggers") == 0) desc.RumbleTriggers = onTriggers;
    }
    const int index = SDL_JoystickAttachVirtualEx(&desc);
    g_free(shown); /* SDL keeps its own copy */
    if (index < 0) {
        say("error: attach %s: %s", words[1], SDL_GetError());
        return;
    }
    pad->joystick = SDL_JoystickOpen(index);
    if (!pad->joystick) {
        say("error: open %s: %s", words[1], SDL_GetError());
        return;
    }
    pad->instance = SDL_JoystickInstanceID(pad->joystick);
    pad->controller = SDL_GameControllerOpen(index);
    pad->hat = 0;
    if (!pad->controller) say("error: %s is no game controller: %s", words[1], SDL_GetError());
    /* At rest by the mapping SDL chose (by the ids, it may be that of the real
     * pad): sticks centred, triggers all the way back. */
    for (int a = 0; pad->controller && a < SDL_CONTROLLER_AXIS_MAX; ++a) {
        SDL_GameControllerButtonBind bind = SDL_GameControllerGetBindForAxis(pad->controller, (SDL_GameControllerAxis)a);
        if (bind.bindType == SDL_CONTROLLER_BINDTYPE_AXIS)
            SDL_JoystickSetVirtualAxis(pad->joystick, bind.value.axis,
                                       a >= SDL_CONTROLLER_AXIS_TRIGGERLEFT ? SDL_JOYSTICK_AXIS_MIN : 0);
    }
    say("attached %s", pad->name);
    touchInputFolder();
}

static int deviceIndex(SDL_JoystickID instance)
{
    for (int i = 0; i < SDL_NumJoysticks(); ++i)
        if (SDL_JoystickGetDeviceInstanceID(i) == instance) return i;
    return -1;
}

/* Presses or lets go of a button of the layout, whatever it is bound to. */
static void setButton(struct Pad* pad, const char* name, int down)
{
    SDL_GameControllerButtonBind bind =
        SDL_GameControllerGetBindForButton(pad->controller, SDL_GameControllerGetButtonFromString(name));
    if (bind.bindType == SDL_CONTROLLER_BINDTYPE_BUTTON) {
        SDL_JoystickSetVirtualButton(pad->joystick, bind.value.button, (Uint8)down);
    } else if (bind.bindType == SDL_CONTROLLER_BINDTYPE_HAT) {
        pad->hat = (Uint8)(down ? pad->hat | bind.value.hat.hat_mask : pad->hat & ~bind.value.hat.hat_mask);
        SDL_JoystickSetVirtualHat(pad->joystick, bind.value.hat.hat, pad->hat);
    } else {
        say("error: %s has no %s", pad->name, name);
    }
}

/* The pad's own axis behind one of the layout's. */
static int axisInput(struct Pad* pad, const char* name)
{
    SDL_GameControllerButtonBind bind =
        SDL_GameControllerGetBindForAxis(pad->controller, SDL_GameControllerGetAxisFromString(name));
    if (bind.bindType == SDL_CONTROLLER_BINDTYPE_AXIS) return bind.value.axis;
    say("error: %s has no %s", pad->name, name);
    return -1;
}

static void run(char* line)
{
    char** words = g_strsplit_set(g_strstrip(line), " ", -1);
    const int count = (int)g_strv_length(words);
    struct Pad* pad;
    if (count == 0 || !*words[0]) {
    } else if (!SDL_WasInit(SDL_INIT_JOYSTICK)) {
        say("error: the shell has not started SDL (%s)", words[0]);
    } else if (strcmp(words[0], "attach") == 0) {
        attach(words, count);
    } else if (count >= 2 && !(pad = find(words[1]))) {
    } else if (strcmp(words[0], "button") == 0 && count == 4) {
        setButton(pad, words[2], atoi(words[3]));
    } else if (strcmp(words[0], "tap") == 0 && count == 3) {
        /* Down and up before the shell next reads the pad. */
        setButton(pad, words[2], 1);
        SDL_JoystickUpdate();
        setButton(pad, words[2], 0);
    } else if (strcmp(words[0], "axis") == 0 && count == 4) {
        SDL_JoystickSetVirtualAxis(pad->joystick, axisInput(pad, words[2]), (Sint16)atoi(words[3]));
    } else if (strcmp(words[0], "read") == 0 && count == 2) {
        SDL_GameController* controller = pad->controller;
        GString* axes = g_string_new(NULL);
        for (int a = 0; a < SDL_CONTROLLER_AXIS_MAX; ++a)
            g_string_append_printf(axes, "%s%d", a ? "," : "",
                                   controller ? SDL_GameControllerGetAxis(controller, (SDL_GameControllerAxis)a) : 0);
        say("state %s %s", pad->name, axes->str);
        g_string_free(axes, TRUE);
    } else if (strcmp(words[0], "sweep") == 0 && count == 3) {
        pad->sweep = atoi(words[2]) ? axisInput(pad, "leftx") : -1;
    } else if (strcmp(words[0], "detach") == 0 && count == 2) {
        const int index = deviceIndex(pad->instance);
        if (pad->controller) SDL_GameControllerClose(pad->controller);
        pad->controller = NULL;
        SDL_JoystickClose(pad->joystick);
        pad->joystick = NULL;
        if (index < 0 || SDL_JoystickDetachVirtual(index) != 0) say("error: detach %s: %s", words[1], SDL_GetError());
        else say("detached %s", words[1]);
        touchInputFolder();
    } else {
        say("error: cannot run '%s'", line);
    }
    g_strfreev(words);
}

static gboolean onCommands(gint fd, GIOCondition condition, gpointer data)
{
    (void)condition;
    (void)data;
    char buffer[4096];
    ssize_t length;
    while ((length = read(fd, buffer, sizeof buffer)) > 0) g_string_append_len(pending, buffer, length);
    char* end;
    while ((end = strchr(pending->str, '\n'))) {
        char* line = g_strndup(pending->str, (gsize)(end - pending->str));
        g_string_erase(pending, 0, end - pending->str + 1);
        run(line);
        g_free(line);
    }
    return G_SOURCE_CONTINUE;
}

__attribute__((constructor)) static void startVirtualPads(void)
{
    const char* commands = getenv("VESK_TEST_PADS");
    const char* log = getenv("VESK_TEST_PADS_LOG");
    /* Only the shell itself: the engine's processes it starts get none of this. */
    unsetenv("LD_PRELOAD");
    if (!commands || !log) return;
    logFile = fopen(log, "a");
    if (!logFile) return;
    const int fd = open(commands, O_RDWR | O_NONBLOCK | O_CLOEXEC); /* a writer of its own: never at an end */
    if (fd < 0) {
        say("error: cannot open %s: %s", commands, strerror(errno));
        return;
    }
    pending = g_string_new(NULL);
    g_unix_fd_add(fd, G_IO_IN, onCommands, NULL);
    say("ready");
}
