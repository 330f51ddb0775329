// The settings file beside the executable: its place, its keys and defaults, reading and writing it.
#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>

namespace GroupGeneral {

// Set once by the main window's load step.
extern QString SettingsPath;

// The executable's folder, a separator unless the folder already ends in one, the base name and ".ini".
QString buildSettingsPath(const QString &exeFolder, const QString &exeFileName);

// Writes the value as decimal text under the key of the file at SettingsPath; a failed write is not reported.
void WriteProfileInt(const QString &section, const QString &key, qint32 value);

} // namespace GroupGeneral

namespace settings {

// The settings file beside the executable, or, when that folder cannot be written (a system-wide
// install), the file of the same name in userConfigFolder, which is created on demand.
QString chooseSettingsPath(const QString &exeFolder, const QString &exeFileName, const QString &userConfigFolder);

struct FontSettings
{
    QString Name;
    bool Italic = false;
    double Size = 12;
    bool Strikethru = false;
    bool Underline = false;
    qint32 Weight = 400;
};

struct StoredSettings
{
    qint32 PosX = 0;
    qint32 PosY = 0;
    qint32 Width = 0;
    qint32 Height = 0;
    qint16 WindowState = 0;
    qint16 Mode = 0;
    qint32 Value = 0;
    qint16 Train = 0;
    FontSettings Font; // Size in whole points, as stored
    quint32 Color = 0; // red in the low byte, then green, then blue
    qint32 ZeroPadding = 0;
};

// The screen as the default window position needs it.
struct ScreenFacts
{
    float twipsPerPixelX = 15;
    float twipsPerPixelY = 15;
    int workLeft = 0;
    int workTop = 0;
    int workRight = 1920;
    int workBottom = 1040;
};

// Half of what the work area's extent leaves beside the default window size, in twips.
qint32 defaultPosX(const ScreenFacts &screen);
qint32 defaultPosY(const ScreenFacts &screen);

// Every key with its default; the font keys default to currentFont. Values the program never writes fall
// back to their defaults.
StoredSettings readSettings(const QString &path, const ScreenFacts &screen, const FontSettings &currentFont);

struct SettingsToWrite
{
    // In twips, the state with a minimised window already given as 0.
    qint32 PosX = 0;
    qint32 PosY = 0;
    qint32 Width = 0;
    qint32 Height = 0;
    qint16 WindowState = 0;
    std::optional<qint16> Mode;  // nullopt: no divide mode checked, the stored one stays
    QString ValueText;           // the divide value box's text; empty: the stored value stays
    std::optional<qint16> Train; // nullopt: no pace checked
    FontSettings Font;           // Size is stored rounded half to even
    quint32 Color = 0;
    qint32 ZeroPadding = 0;
};

// Writes key by key in the file's order; failed writes are not reported.
void writeSettings(const QString &path, const SettingsToWrite &values);

} // namespace settings
