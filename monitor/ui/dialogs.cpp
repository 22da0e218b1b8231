#include "monitor/ui/dialogs.h"

#include "monitor/app/notices.h"

#include <QApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QStatusBar>

namespace {

// show() does not wait, so the box must live on the heap after this returns; WA_DeleteOnClose
// frees it when the user closes it.
void ShowBox(QMessageBox::Icon icon, const QString& text) {
    auto* box = new QMessageBox(icon, QApplication::applicationName(), text, QMessageBox::Ok);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->show();
}

} // namespace

FormDialogs FormDialogs::Desktop(QWidget* window) {
    FormDialogs d;
    d.message = [](const QString& text) { ShowBox(QMessageBox::Information, text); };
    d.warning = [](const QString& text) { ShowBox(QMessageBox::Warning, text); };
    d.error = [](const QString& text) { ShowBox(QMessageBox::Critical, text); };
    d.confirm = [](const QString& text) {
        return QMessageBox::question(nullptr, QApplication::applicationName(), text,
                                     QMessageBox::Yes | QMessageBox::No,
                                     QMessageBox::No) == QMessageBox::Yes;
    };
    d.askName = [window](const QString& number) -> std::optional<QString> {
        bool ok = false;
        const QString name =
            QInputDialog::getText(window, QStringLiteral("電話帳に登録"),
                                  QStringLiteral("%1 を address.lst に登録する名前:").arg(number),
                                  QLineEdit::Normal, QString(), &ok);
        return ok && !name.trimmed().isEmpty() ? std::optional<QString>(name) : std::nullopt;
    };
    d.chooseSaveFile = [window](const QString& folder) {
        return QFileDialog::getSaveFileName(window, QString(), folder);
    };
    d.chooseProgram = [window](const QString& folder) {
        // Programs on Linux have no extension to filter by: every file is offered first.
        return QFileDialog::getOpenFileName(
            window, QString(), folder,
            QStringLiteral("プログラム (*);;MS-ACCESS (*.accde *.accdb *.accdr);;"
                           "Windows のプログラム (*.com *.exe *.bat)"));
    };
    d.chooseCaFile = [window](const QString& folder) {
        return QFileDialog::getOpenFileName(
            window, QString(), folder, QStringLiteral("証明書 (*.pem *.crt *.cer);;すべて (*)"));
    };
    d.showModal = [](QDialog* dialog) { dialog->exec(); };
    d.showWindow = [](QDialog* dialog) {
        dialog->show();
        dialog->raise();
        dialog->activateWindow();
    };
    return d;
}

void FormDialogs::Show(const Notice& notice, QStatusBar* statusBar) const {
    if (notice.text.isEmpty())
        return;
    switch (notice.severity) {
    case Notice::Severity::Information:
        message(notice.text);
        break;
    case Notice::Severity::Warning:
        warning(notice.text);
        break;
    case Notice::Severity::Error:
        error(notice.text);
        break;
    case Notice::Severity::Status:
        statusBar->showMessage(notice.text);
        break;
    case Notice::Severity::Notification:
        if (notify)
            notify(notice.text);
        break;
    }
}
