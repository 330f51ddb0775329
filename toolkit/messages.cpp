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

QPointer<QWidget> &warningOwner()
{
    static QPointer<QWidget> owner;
    return owner;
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
        warningOwner() = form;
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

QWidget *lastWarningOwner()
{
    return warningOwner();
}

void setModalHandler(ModalHandler handler)
{
    modalHandler() = std::move(handler);
}

} // namespace toolkit
