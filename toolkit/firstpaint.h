// Work that need not hold up a window's first picture: run once the window has painted.
#pragma once

#include <functional>

class QWidget;

namespace toolkit {

// Runs work once, right after the window's first paint has been handed to the platform; if no paint comes
// soon (a window shown minimised), it runs anyway, so it never waits for the user.
void afterFirstPaint(QWidget *window, std::function<void()> work);

} // namespace toolkit
