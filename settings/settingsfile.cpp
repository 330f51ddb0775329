#include "settings/settingsfile.h"

#include "engine/numeric.h"
#include "settings/profilefile.h"

#include <QDir>
#include <QFileInfo>

#include <array>
#include <cmath>
#include <limits>

namespace GroupGeneral {

QString SettingsPath;

QString buildSettingsPath(const QString &exeFolder, const QString &exeFileName)
{
    const qsizetype dot = exeFileName.lastIndexOf(u'.');
    QString path = exeFolder;
    const QChar native = QDir::separator();
    if (!path.isEmpty() && !path.endsWith(u'/') && !path.endsWith(native))
        path += (native != u'/' && path.contains(native)) ? native : QChar(u'/');
    // A leading dot starts the name, not an extension.
    path += dot > 0 ? QStringView(exeFileName).first(dot) : QStringView(exeFileName);
    return path + QStringLiteral(".ini");
}

void WriteProfileInt(const QString &section, const QString &key, qint32 value)
{
    settings::writeProfileInt(SettingsPath, section, key, value);
}

} // namespace GroupGeneral

namespace settings {

QString chooseSettingsPath(const QString &exeFolder, const QString &exeFileName, const QString &userConfigFolder)
{
    const QString beside = GroupGeneral::buildSettingsPath(exeFolder, exeFileName);
    const QFileInfo file(beside);
    const bool writable = file.exists() ? file.isWritable() : QFileInfo(exeFolder).isWritable();
    if (writable || userConfigFolder.isEmpty())
        return beside;
    QDir().mkpath(userConfigFolder);
    return GroupGeneral::buildSettingsPath(userConfigFolder, exeFileName);
}

namespace {

enum class Key
{
    PosX,
    PosY,
    Width,
    Height,
    WindowState,
    Mode,
    Value,
    Train,
    Name,
    Italic,
    Size,
    Strikethru,
    Underline,
    Weight,
    Color,
    ZeroPadding,
};

enum class Form
{
    Number,
    Boolean,
    Text
};

constexpr qint32 anyLow = std::numeric_limits<qint32>::min();
constexpr qint32 anyHigh = std::numeric_limits<qint32>::max();
constexpr int nameMaxBytes = 31;

struct KeyEntry
{
    Key id;
    QStringView section;
    QStringView name;
    Form form;
    std::optional<qint32> fixedDefault; // nullopt: taken from the screen or the current font
    qint32 low;                         // a stored value outside low..high reads as the default
    qint32 high;
};

// In the order of writing, which is also the order of reading.
constexpr std::array<KeyEntry, 16> keyTable{{
    {Key::PosX, u"Window", u"PosX", Form::Number, std::nullopt, anyLow, anyHigh},
    {Key::PosY, u"Window", u"PosY", Form::Number, std::nullopt, anyLow, anyHigh},
    {Key::Width, u"Window", u"Width", Form::Number, 7200, anyLow, anyHigh},
    {Key::Height, u"Window", u"Height", Form::Number, 5400, anyLow, anyHigh},
    {Key::WindowState, u"Window", u"WindowState", Form::Number, 0, 0, 2},
    {Key::Mode, u"Divide", u"Mode", Form::Number, 0, 0, 2},
    {Key::Value, u"Divide", u"Value", Form::Number, 1, anyLow, anyHigh},
    {Key::Train, u"DispRate", u"Train", Form::Number, 3, 1, 4},
    {Key::Name, u"DispFont", u"Name", Form::Text, std::nullopt, anyLow, anyHigh},
    {Key::Italic, u"DispFont", u"Italic", Form::Boolean, std::nullopt, anyLow, anyHigh},
    {Key::Size, u"DispFont", u"Size", Form::Number, std::nullopt, 1, 1638},
    {Key::Strikethru, u"DispFont", u"Strikethru", Form::Boolean, std::nullopt, anyLow, anyHigh},
    {Key::Underline, u"DispFont", u"Underline", Form::Boolean, std::nullopt, anyLow, anyHigh},
    {Key::Weight, u"DispFont", u"Weight", Form::Number, std::nullopt, 1, 1000},
    {Key::Color, u"DispFont", u"Color", Form::Number, 0, anyLow, anyHigh},
    {Key::ZeroPadding, u"Sequential", u"ZeroPadding", Form::Number, 0, 0, 1},
}};

qint32 storedBoolean(bool on)
{
    return on ? -1 : 0;
}

qint32 clampedInt32(double value)
{
    if (std::isnan(value))
        return 0;
    if (value <= double(anyLow))
        return anyLow;
    if (value >= double(anyHigh))
        return anyHigh;
    return qint32(value);
}

qint32 wholePoints(double size)
{
    return clampedInt32(engine::roundHalfEven(size));
}

qint32 centredPosition(float twipsPerPixel, int low, int high, qint32 windowSize)
{
    const double leftOver = double(twipsPerPixel) * (double(high) - double(low)) - windowSize;
    return clampedInt32(engine::roundHalfEven(leftOver)) / 2;
}

qint32 defaultOf(const KeyEntry &entry, const ScreenFacts &screen, const FontSettings &font)
{
    if (entry.fixedDefault)
        return *entry.fixedDefault;
    switch (entry.id) {
    case Key::PosX:
        return defaultPosX(screen);
    case Key::PosY:
        return defaultPosY(screen);
    case Key::Italic:
        return storedBoolean(font.Italic);
    case Key::Size:
        return wholePoints(font.Size);
    case Key::Strikethru:
        return storedBoolean(font.Strikethru);
    case Key::Underline:
        return storedBoolean(font.Underline);
    case Key::Weight:
        return font.Weight;
    case Key::Width:
    case Key::Height:
    case Key::WindowState:
    case Key::Mode:
    case Key::Value:
    case Key::Train:
    case Key::Name:
    case Key::Color:
    case Key::ZeroPadding:
        break;
    }
    return 0;
}

void store(StoredSettings &settings, Key id, qint32 value)
{
    switch (id) {
    case Key::PosX:
        settings.PosX = value;
        break;
    case Key::PosY:
        settings.PosY = value;
        break;
    case Key::Width:
        settings.Width = value;
        break;
    case Key::Height:
        settings.Height = value;
        break;
    case Key::WindowState:
        settings.WindowState = qint16(value);
        break;
    case Key::Mode:
        settings.Mode = qint16(value);
        break;
    case Key::Value:
        settings.Value = value;
        break;
    case Key::Train:
        settings.Train = qint16(value);
        break;
    case Key::Italic:
        settings.Font.Italic = value != 0;
        break;
    case Key::Size:
        settings.Font.Size = value;
        break;
    case Key::Strikethru:
        settings.Font.Strikethru = value != 0;
        break;
    case Key::Underline:
        settings.Font.Underline = value != 0;
        break;
    case Key::Weight:
        settings.Font.Weight = value;
        break;
    case Key::Color:
        settings.Color = quint32(value);
        break;
    case Key::ZeroPadding:
        settings.ZeroPadding = value;
        break;
    case Key::Name:
        break;
    }
}

// nullopt when the key is left as stored.
std::optional<qint32> valueToWrite(const SettingsToWrite &values, Key id)
{
    switch (id) {
    case Key::PosX:
        return values.PosX;
    case Key::PosY:
        return values.PosY;
    case Key::Width:
        return values.Width;
    case Key::Height:
        return values.Height;
    case Key::WindowState:
        return values.WindowState;
    case Key::Mode:
        return values.Mode;
    case Key::Value:
        if (values.ValueText.isEmpty())
            return std::nullopt;
        return engine::numericValue32(values.ValueText);
    case Key::Train:
        return values.Train;
    case Key::Italic:
        return storedBoolean(values.Font.Italic);
    case Key::Size:
        return wholePoints(values.Font.Size);
    case Key::Strikethru:
        return storedBoolean(values.Font.Strikethru);
    case Key::Underline:
        return storedBoolean(values.Font.Underline);
    case Key::Weight:
        return values.Font.Weight;
    case Key::Color:
        return qint32(values.Color);
    case Key::ZeroPadding:
        return values.ZeroPadding;
    case Key::Name:
        break;
    }
    return std::nullopt;
}

} // namespace

qint32 defaultPosX(const ScreenFacts &screen)
{
    return centredPosition(screen.twipsPerPixelX, screen.workLeft, screen.workRight, 7200);
}

qint32 defaultPosY(const ScreenFacts &screen)
{
    return centredPosition(screen.twipsPerPixelY, screen.workTop, screen.workBottom, 5400);
}

StoredSettings readSettings(const QString &path, const ScreenFacts &screen, const FontSettings &currentFont)
{
    StoredSettings settings;
    for (const KeyEntry &entry : keyTable) {
        if (entry.form == Form::Text) {
            const QString fallback = truncateUtf8(currentFont.Name, nameMaxBytes);
            const QString name =
                readProfileString(path, entry.section, entry.name, fallback, nameMaxBytes + 1);
            settings.Font.Name = name.isEmpty() ? fallback : name;
            continue;
        }
        const qint32 fallback = defaultOf(entry, screen, currentFont);
        const qint32 value = readProfileInt(path, entry.section, entry.name, fallback);
        store(settings, entry.id, value < entry.low || value > entry.high ? fallback : value);
    }
    return settings;
}

void writeSettings(const QString &path, const SettingsToWrite &values)
{
    for (const KeyEntry &entry : keyTable) {
        if (entry.form == Form::Text) {
            writeProfileString(path, entry.section, entry.name, truncateUtf8(values.Font.Name, nameMaxBytes));
        } else if (const std::optional<qint32> value = valueToWrite(values, entry.id)) {
            writeProfileInt(path, entry.section, entry.name, *value);
        }
    }
}

} // namespace settings
