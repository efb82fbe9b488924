#include "main/MouseCapture.h"

// Pointer hiding, parking and motion delivery arrive with the pointer backend;
// until then the page's requests are accepted and change nothing.
void MouseCapture::capture() {}

void MouseCapture::release(bool) {}
