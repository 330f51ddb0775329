// Screen metrics in twips (1/1440 inch): twips per pixel, conversions, the work area.
#pragma once

#include <QRect>

class QWidget;

namespace toolkit {

// 1440 divided by the screen's logical pixels per inch: 15 at 96.
float twipsPerPixelX();
float twipsPerPixelY();

// Conversions round half to even.
int pixelsToTwipsX(int pixels);
int pixelsToTwipsY(int pixels);
int twipsToPixelsX(double twips);
int twipsToPixelsY(double twips);

// The desktop's work area in pixels (the screen less its panels).
QRect workArea();

// Lets tests stand in for a screen of another density or size; zero or empty restores the real one.
void setLogicalDpiForTesting(double dpiX, double dpiY);
void setWorkAreaForTesting(const QRect &pixels);

// Places a control by its twips rectangle, relative to its parent.
void placeInTwips(QWidget *control, int left, int top, int width, int height);
QRect twipsGeometry(const QWidget *control);

} // namespace toolkit
