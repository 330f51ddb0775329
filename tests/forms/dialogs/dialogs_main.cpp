// Runs the dialogs' test classes in one application, on whatever platform QT_QPA_PLATFORM names.
#include "dialogtests.h"

#include <QApplication>
#include <QFont>
#include <QTest>
#include <memory>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    Q_INIT_RESOURCE(resources);
    // As the program does: the designed face is kept by name, a Japanese face stands in where it is missing.
    QFont::insertSubstitutions(QStringLiteral("MS UI Gothic"), {QStringLiteral("Noto Sans CJK JP")});
    app.setFont(QFont(QStringLiteral("MS UI Gothic"), 9));

    int status = 0;
    for (auto make : {makeSequentialFormTest, makeAboutFormTest, makeFontChooserTest, makeHelpViewerTest,
                      makeSelectionTextTest}) {
        std::unique_ptr<QObject> test(make());
        status |= QTest::qExec(test.get(), argc, argv);
    }
    return status;
}
