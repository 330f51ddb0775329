// Tessaly: random groups, drawn one name at a time.
#include "forms/main/application.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    return tessaly::runApplication(app);
}
