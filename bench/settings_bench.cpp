// The shut-down save of the settings: all keys in one atomic replace, against one replace per key.
#include "settings/profilefile.h"
#include "settings/settingsfile.h"

#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// Hand-written lines (a comment block) after the program's keys, as a user's large file has them.
QByteArray settingsFile(qsizetype size)
{
    QByteArray text =
        "[Window]\nPosX=1\nPosY=2\nWidth=3\nHeight=4\nWindowState=0\n[Divide]\nMode=1\nValue=9\n"
        "[DispRate]\nTrain=2\n[DispFont]\nName=Sans\nItalic=0\nSize=10\nStrikethru=0\n"
        "Underline=0\nWeight=700\nColor=255\n[Sequential]\nZeroPadding=1\n";
    const QByteArray line = "; a note kept by hand, one of many\n";
    text.reserve(size + line.size());
    while (text.size() < size)
        text += line;
    return text;
}

settings::SettingsToWrite shutDownValues()
{
    settings::SettingsToWrite values;
    values.posX = 10800;
    values.posY = 5100;
    values.width = 7200;
    values.height = 5400;
    values.divideMode = 0;
    values.divideValueText = u"4"_s;
    values.pace = 3;
    values.font = {u"MS UI Gothic"_s, false, 12, false, false, 400};
    values.color = 0;
    values.zeroPadding = 0;
    return values;
}

// What the shut-down wrote before: the same keys and values, each through its own read and atomic replace.
void keyByKey(const QString &path, const settings::SettingsToWrite &v)
{
    using settings::writeProfileInt;
    writeProfileInt(path, u"Window", u"PosX", v.posX);
    writeProfileInt(path, u"Window", u"PosY", v.posY);
    writeProfileInt(path, u"Window", u"Width", v.width);
    writeProfileInt(path, u"Window", u"Height", v.height);
    writeProfileInt(path, u"Window", u"WindowState", v.windowState);
    writeProfileInt(path, u"Divide", u"Mode", *v.divideMode);
    writeProfileInt(path, u"Divide", u"Value", v.divideValueText.toInt());
    writeProfileInt(path, u"DispRate", u"Train", *v.pace);
    settings::writeProfileString(path, u"DispFont", u"Name", v.font.name);
    writeProfileInt(path, u"DispFont", u"Italic", v.font.italic ? -1 : 0);
    writeProfileInt(path, u"DispFont", u"Size", qint32(v.font.size));
    writeProfileInt(path, u"DispFont", u"Strikethru", v.font.strikeOut ? -1 : 0);
    writeProfileInt(path, u"DispFont", u"Underline", v.font.underline ? -1 : 0);
    writeProfileInt(path, u"DispFont", u"Weight", v.font.weight);
    writeProfileInt(path, u"DispFont", u"Color", qint32(v.color));
    writeProfileInt(path, u"Sequential", u"ZeroPadding", v.zeroPadding);
}

QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

double medianOf(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

// Arguments: the folder to work in (default: the temporary folder), the number of runs (default 3).
int main(int argc, char **argv)
{
    const QString base = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::tempPath();
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    QTemporaryDir dir(base + u"/tessaly-settings-bench-XXXXXX"_s);
    if (!dir.isValid()) {
        std::fprintf(stderr, "cannot make a folder in %s\n", qPrintable(base));
        return 1;
    }
    const QString path = dir.filePath(u"Tessaly.ini"_s);
    const settings::SettingsToWrite values = shutDownValues();
    std::printf("%-12s %14s %14s %8s  (medians of %d runs, in %s)\n", "file", "key by key", "one replace",
                "ratio", runs, qPrintable(base));
    for (const qsizetype size : {qsizetype(400), qsizetype(1) << 20, qsizetype(267) << 20}) {
        const QByteArray start = settingsFile(size);
        std::vector<double> perKey;
        std::vector<double> batch;
        QByteArray perKeyResult;
        QByteArray batchResult;
        for (int run = 0; run < runs; ++run) {
            for (const bool oneReplace : {false, true}) {
                QFile file(path);
                if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
                    file.write(start) != start.size())
                    return 1;
                file.close();
                QElapsedTimer clock;
                clock.start();
                if (oneReplace)
                    settings::writeSettings(path, values);
                else
                    keyByKey(path, values);
                (oneReplace ? batch : perKey).push_back(double(clock.nsecsElapsed()) / 1e6);
                if (run == 0)
                    (oneReplace ? batchResult : perKeyResult) = contents(path);
            }
        }
        // The baseline is fair only if it leaves the very same file.
        if (perKeyResult != batchResult) {
            std::fprintf(stderr, "the two saves wrote different files\n");
            return 1;
        }
        const double a = medianOf(perKey);
        const double b = medianOf(batch);
        const QByteArray label =
            size < 1024 ? QByteArray::number(size) + " B" : QByteArray::number(size >> 20) + " MB";
        std::printf("%-12s %11.1f ms %11.1f ms %7.1fx\n", label.constData(), a, b, a / b);
    }
    return 0;
}
