// Mice plugged into and unplugged from the X server, for the X11 capture case.
// Xvfb has no hot-plugging, so the changes a replug makes are made by hand: on
// unplug the server's own mouse leaves the core pointer and a spare master
// pointer with its XTEST devices goes away; on plug the spare comes back, with
// new devices (which may take old ids), and the mouse rejoins the core pointer.
//   spare_mouse plug | unplug
// xinput's own commands negotiate too old a version for the server to act on them.
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <stdio.h>
#include <string.h>

static int find(Display* display, const char* name)
{
    int count = 0;
    int id = -1;
    XIDeviceInfo* devices = XIQueryDevice(display, XIAllDevices, &count);
    for (int i = 0; i < count; ++i)
        if (strcmp(devices[i].name, name) == 0) id = devices[i].deviceid;
    XIFreeDeviceInfo(devices);
    return id;
}

static void change(Display* display, XIAnyHierarchyChangeInfo* what)
{
    XIChangeHierarchy(display, what, 1);
    XSync(display, False);
}

int main(int argc, char** argv)
{
    Display* display = XOpenDisplay(NULL);
    int major = 2;
    int minor = 2;
    if (argc != 2 || !display || XIQueryVersion(display, &major, &minor) != Success) {
        fprintf(stderr, "spare_mouse: plug or unplug, on an X server with XInput 2.2\n");
        return 1;
    }
    XIAnyHierarchyChangeInfo what;
    const int mouse = find(display, "Xvfb mouse");
    const int core = find(display, "Virtual core pointer");
    if (mouse < 0 || core < 0) {
        fprintf(stderr, "spare_mouse: no Xvfb mouse or core pointer\n");
        return 1;
    }
    if (strcmp(argv[1], "plug") == 0) {
        if (find(display, "Spare pointer") < 0) {
            what.add.type = XIAddMaster;
            what.add.name = "Spare";
            what.add.send_core = True;
            what.add.enable = True;
            change(display, &what);
        }
        what.attach.type = XIAttachSlave;
        what.attach.deviceid = mouse;
        what.attach.new_master = core;
        change(display, &what);
        if (find(display, "Spare XTEST pointer") < 0) {
            fprintf(stderr, "spare_mouse: no spare devices made\n");
            return 1;
        }
    } else if (strcmp(argv[1], "unplug") == 0) {
        what.detach.type = XIDetachSlave;
        what.detach.deviceid = mouse;
        change(display, &what);
        const int master = find(display, "Spare pointer");
        if (master >= 0) {
            what.remove.type = XIRemoveMaster;
            what.remove.deviceid = master;
            what.remove.return_mode = XIFloating;
            change(display, &what);
        }
        if (find(display, "Spare XTEST pointer") >= 0) {
            fprintf(stderr, "spare_mouse: the spare devices stayed\n");
            return 1;
        }
    }
    XCloseDisplay(display);
    return 0;
}
