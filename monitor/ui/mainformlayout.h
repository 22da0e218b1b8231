#pragma once

#include <QSize>
#include <QString>

class TMainForm;

// The settings window's sizes: the normal one, and the wide one of debug mode that shows the
// call log, the SIP log and the MAC list.
inline constexpr QSize kNormalSize(446, 299); // the files' folder has a row of its own
inline constexpr QSize kDebugSize(970, 675);
inline constexpr int kPanel1Height = 40;
inline constexpr int kStatusHeight = 22;
inline const QString kMacCaption = QStringLiteral("MACアドレス : ");

// Makes the settings window's controls, with their captions and hints, where they sit.
void LayOutSettingsWindow(TMainForm& form);
// Makes the tray menu (also the window's context menu).
void LayOutTrayMenu(TMainForm& form);
