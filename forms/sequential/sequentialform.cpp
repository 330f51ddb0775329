#include "forms/sequential/sequentialform.h"

#include "engine/numeric.h"
#include "forms/common/controlroutines.h"
#include "toolkit/controls.h"
#include "toolkit/editbox.h"
#include "toolkit/helpviewer.h"
#include "toolkit/messages.h"
#include "toolkit/screen.h"

#include <QApplication>
#include <QCheckBox>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScopedValueRollback>
#include <QShortcut>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

constexpr int helpTopic = 5;
constexpr qint64 maxNumbers = 2048;

QString numberText(qint64 n, int width)
{
    const QString digits = QString::number(qAbs(n)).rightJustified(width, u'0');
    return n < 0 ? u"-"_s + digits : digits;
}

} // namespace

SequentialForm::SequentialForm(QMainWindow *owner, QPlainTextEdit *memberBox, qint32 *zeroPadding)
    : QDialog(owner), mainForm(owner), memberBox(memberBox), zeroPadding(zeroPadding)
{
    createControls();
    connectEvents();
    Form_Load();
}

void SequentialForm::createControls()
{
    setObjectName(u"SequentialForm"_s);
    setWindowTitle(u"連続番号"_s);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    setFont(QFont(u"MS UI Gothic"_s, 9));
    setFixedSize(toolkit::twipsToPixelsX(3360), toolkit::twipsToPixelsY(2280));

    const std::array<QString, 2> captions{u"先頭番号(&F)"_s, u"末尾番号(&L)"_s};
    for (int i = 0; i < 2; ++i) {
        Label1[i] = new QLabel(captions[i], this);
        Label1[i]->setObjectName(u"Label1_%1"_s.arg(i));
        Text1[i] = new QLineEdit(this);
        Text1[i]->setObjectName(u"Text1_%1"_s.arg(i));
        Text1[i]->setMaxLength(8);
        Label1[i]->setBuddy(Text1[i]);
        toolkit::placeInTwips(Label1[i], 240, 270 + 360 * i, 1095, 255);
        toolkit::placeInTwips(Text1[i], 1440, 240 + 360 * i, 1695, 270);
    }

    Check1 = new QCheckBox(u"ゼロ・パディング(&Z)"_s, this);
    Check1->setObjectName(u"Check1"_s);
    toolkit::placeInTwips(Check1, 240, 960, 1695, 255);
    // The designed width suits the designed face; a stand-in face may need more, and nothing lies to the
    // right.
    Check1->resize(qMax(Check1->width(), Check1->sizeHint().width()), Check1->height());

    Command1 = new toolkit::CommandButton(this);
    Command1->setObjectName(u"Command1"_s);
    Command1->setText(u"OK"_s);
    Command1->setAutoDefault(true);
    Command1->setDefault(true);
    toolkit::placeInTwips(Command1, 240, 1680, 1335, 330);

    Command2 = new toolkit::CommandButton(this);
    Command2->setObjectName(u"Command2"_s);
    Command2->setText(u"キャンセル"_s);
    Command2->setAutoDefault(true);
    Command2->setCancel(true);
    toolkit::placeInTwips(Command2, 1800, 1680, 1335, 330);

    Line1[0] = new toolkit::LineControl(toolkit::LineControl::Shadow, this);
    Line1[0]->setObjectName(u"Line1_0"_s);
    Line1[0]->setEnds(0, 1440, 3375, 1440);
    Line1[1] = new toolkit::LineControl(toolkit::LineControl::Highlight, this);
    Line1[1]->setObjectName(u"Line1_1"_s);
    Line1[1]->setEnds(0, 1455, 3375, 1455);

    setTabOrder(Text1[0], Text1[1]);
    setTabOrder(Text1[1], Check1);
    setTabOrder(Check1, Command1);
    setTabOrder(Command1, Command2);
    Text1[0]->setFocus();
}

void SequentialForm::connectEvents()
{
    for (QObject *control : {static_cast<QObject *>(Text1[0]), static_cast<QObject *>(Text1[1]),
                             static_cast<QObject *>(Check1), static_cast<QObject *>(Command1)})
        control->installEventFilter(this);
    connect(qApp, &QApplication::focusChanged, this, &SequentialForm::focusChanged);
    connect(Command1, &QPushButton::clicked, this, &SequentialForm::Command1_Click);
    connect(Command2, &QPushButton::clicked, this, &SequentialForm::Command2_Click);
    auto *help = new QShortcut(QKeySequence(Qt::Key_F1), this);
    help->setContext(Qt::WindowShortcut);
    connect(help, &QShortcut::activated, this, [this] { toolkit::showHelpTopic(this, helpTopic); });
}

void SequentialForm::Form_Load()
{
    if (mainForm)
        GroupGeneral::PlaceDialog(this, mainForm);
    Check1->setChecked(zeroPadding && *zeroPadding == 1);
    GroupGeneral::SetNumberOnly(Text1[0], true);
    GroupGeneral::SetNumberOnly(Text1[1], true);
    GroupGeneral::FitSeparatorLines(Line1, this);
}

void SequentialForm::Text1_GotFocus(int index)
{
    GroupGeneral::SelectAllText(Text1[index]);
}

void SequentialForm::Text1_Validate(int index, bool &cancel)
{
    const QScopedValueRollback guard(inValidate, true);
    const qint64 first = engine::numericValue32(Text1[0]->text());
    const qint64 last = engine::numericValue32(Text1[1]->text());
    const qint64 d = qAbs(last - first) + 1;
    QString message;
    if (Text1[index]->text().isEmpty()) {
        const QString caption = Label1[index]->text();
        message = caption.left(qMax<qsizetype>(0, caption.size() - 4)) + u"を入力してください。"_s;
        cancel = true;
    } else if (d > maxNumbers) {
        message = u"番号の差を"_s + QString::number(maxNumbers - 1) + u"以内にしてください。"_s;
        cancel = true;
    }
    if (cancel)
        toolkit::showWarning(this, message);
}

void SequentialForm::Command1_Click()
{
    for (int i = 0; i < 2; ++i) {
        bool cancel = false;
        Text1_Validate(i, cancel);
        if (cancel) {
            moveFocusQuietly(Text1[i]);
            return;
        }
    }
    const qsizetype length0 = Text1[0]->text().size();
    const qsizetype length1 = Text1[1]->text().size();
    const qint64 first = engine::numericValue32(Text1[0]->text());
    const qint64 last = engine::numericValue32(Text1[1]->text());
    const int width = Check1->isChecked() ? int(length0 > length1 ? length0 : length1) : 0;
    const qint64 step = first < last ? 1 : -1;

    QString result;
    result.reserve(int(qAbs(last - first) + 1) * (width + 10));
    for (qint64 n = first;; n += step) {
        result += numberText(n, width);
        result += u"\r\n"_s;
        if (n == last)
            break;
    }
    toolkit::setTextFromCrLf(memberBox, result);
    if (zeroPadding)
        *zeroPadding = Check1->isChecked() ? 1 : 0;
    accept();
}

void SequentialForm::Command2_Click()
{
    reject();
}

bool SequentialForm::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::FocusIn:
        lastFocusInReason = static_cast<QFocusEvent *>(event)->reason();
        if (const int index = boxIndex(watched); index >= 0)
            Text1_GotFocus(index);
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        // The press that tried to move the focus out of a box that failed its check is not delivered.
        if (watched == std::exchange(refusedPress, nullptr))
            return true;
        break;
    case QEvent::Shortcut:
        // The access key clicks the check box without moving the focus first; move it here, so that a box
        // failing its check keeps the focus and the click does not happen.
        if (watched == Check1 && QApplication::focusWidget() != Check1 && isActiveWindow()) {
            Check1->setFocus(Qt::ShortcutFocusReason);
            if (QApplication::focusWidget() != Check1)
                return true;
        }
        break;
    default:
        break;
    }
    return QDialog::eventFilter(watched, event);
}

SequentialForm::~SequentialForm()
{
    // Hiding the dialog in QDialog's destructor moves the focus, and this part of the object is gone by then.
    disconnect(qApp, &QApplication::focusChanged, this, nullptr);
}

void SequentialForm::focusChanged(QWidget *old, QWidget *now)
{
    refusedPress = nullptr;
    if (inValidate || movingFocus)
        return;
    if (const int left = boxIndex(old); left >= 0)
        unvalidatedBox = left;
    if (unvalidatedBox < 0 || !now || now->window() != this)
        return;
    if (now == Text1[unvalidatedBox]) {
        unvalidatedBox = -1;
        return;
    }
    if (!causesValidation(now))
        return;
    const int index = std::exchange(unvalidatedBox, -1);
    const Qt::FocusReason reason = std::exchange(lastFocusInReason, Qt::OtherFocusReason);
    bool cancel = false;
    Text1_Validate(index, cancel);
    if (!cancel)
        return;
    moveFocusQuietly(Text1[index]);
    if (reason == Qt::MouseFocusReason)
        refusedPress = now;
}

bool SequentialForm::causesValidation(const QObject *control) const
{
    return control == Text1[0] || control == Text1[1] || control == Check1 || control == Command1;
}

int SequentialForm::boxIndex(const QObject *control) const
{
    if (!control)
        return -1;
    if (control == Text1[0])
        return 0;
    if (control == Text1[1])
        return 1;
    return -1;
}

void SequentialForm::moveFocusQuietly(QWidget *control)
{
    const QScopedValueRollback guard(movingFocus, true);
    control->setFocus(Qt::OtherFocusReason);
    // A warning box took the activation; without a window manager to hand it back, the box would have none.
    if (!isActiveWindow())
        activateWindow();
}

void showSequentialForm(QMainWindow *owner, QPlainTextEdit *memberBox, qint32 *zeroPadding)
{
    QPointer<SequentialForm> form = new SequentialForm(owner, memberBox, zeroPadding);
    toolkit::showModal(form);
    delete form;
}
