#pragma once

#include <QString>
#include <functional>
#include <optional>

class QDialog;
class QStatusBar;
class QWidget;
struct Notice;

// The boxes, the questions and the file choosers a window opens; tests put recorders in their
// place.
struct FormDialogs {
    std::function<void(const QString&)> message;
    std::function<void(const QString&)> warning;
    std::function<void(const QString&)> error;
    std::function<void(const QString&)> notify;  // a desktop notification
    std::function<bool(const QString&)> confirm; // Yes: true
    // File choosers: the chosen path, empty when cancelled.
    std::function<QString(const QString& folder)> chooseSaveFile;
    std::function<QString(const QString& folder)> chooseProgram;
    std::function<QString(const QString& folder)> chooseCaFile; // a certificate authority's
    // Shows a window modally (the e-mail dialog, the MQTT settings).
    std::function<void(QDialog*)> showModal;
    // Shows a window that stays open beside the others (the history window): the tray menu and
    // the settings window stay usable meanwhile.
    std::function<void(QDialog*)> showWindow;
    // The name to file a number under (電話帳に登録); nothing when the user cancels.
    std::function<std::optional<QString>(const QString& number)> askName;

    // What the program tells the user, in the box of its severity or the status bar.
    void Show(const Notice& notice, QStatusBar* statusBar) const;

    // The desktop's own: message boxes without a nested event loop (calls keep being handled
    // meanwhile), Qt's file dialogs over the window.
    static FormDialogs Desktop(QWidget* window);
};
