#include "toolkit/messages.h"

#include <QDialog>
#include <QMessageBox>
#include <QPointer>

namespace toolkit {

namespace {

WarningHandler &warningHandler()
{
    static WarningHandler handler;
    return handler;
}

ModalHandler &modalHandler()
{
    static ModalHandler handler;
    return handler;
}

} // namespace

void showWarning(QWidget *form, const QString &text)
{
    const QString title = form ? form->window()->windowTitle() : QString();
    if (warningHandler()) {
        warningHandler()(title, text);
        return;
    }
    QMessageBox box(QMessageBox::Warning, title, text, QMessageBox::Ok, form);
    box.exec();
}

int showModal(QDialog *dialog)
{
    if (!modalHandler())
        return dialog->exec();
    QPointer<QDialog> guard(dialog);
    dialog->setModal(true);
    dialog->show();
    modalHandler()(dialog);
    if (!guard)
        return QDialog::Rejected;
    const int result = dialog->result();
    dialog->hide();
    return result;
}

void setWarningHandler(WarningHandler handler)
{
    warningHandler() = std::move(handler);
}

void setModalHandler(ModalHandler handler)
{
    modalHandler() = std::move(handler);
}

} // namespace toolkit
