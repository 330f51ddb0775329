// MainForm's controls, menu tree, start-up, layout and shut-down.
#include "forms/main/mainform.h"

#include "engine/random.h"
#include "forms/common/controlroutines.h"
#include "settings/settingsfile.h"
#include "toolkit/appinfo.h"
#include "toolkit/colors.h"
#include "toolkit/controls.h"
#include "toolkit/editbox.h"
#include "toolkit/helpviewer.h"
#include "toolkit/screen.h"
#include "toolkit/window.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QShortcut>

using namespace Qt::StringLiterals;

namespace {

const QString designFace = u"MS UI Gothic"_s;

QPlainTextEdit *makeTextBox(QWidget *parent, const QString &name)
{
    auto *box = new QPlainTextEdit(parent);
    box->setObjectName(name);
    box->setLineWrapMode(QPlainTextEdit::NoWrap);
    box->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    box->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    box->setTabChangesFocus(true);
    return box;
}

settings::FontSettings fontSettingsOf(const QFont &font)
{
    return {font.family(), font.italic(), font.pointSizeF(), font.strikeOut(), font.underline(), font.weight()};
}

template <typename T>
T *named(T *object, const QString &name)
{
    object->setObjectName(name);
    return object;
}

} // namespace

MainForm::MainForm(QWidget *parent) : QMainWindow(parent)
{
    createControls();
    createMenus();
    connectEvents();
    Form_Load();
}

MainForm::~MainForm()
{
    Form_Unload();
}

void MainForm::createControls()
{
    setObjectName(u"MainForm"_s);
    setFont(QFont(designFace, 9));
    auto *client = named(new QWidget(this), u"client"_s);
    setCentralWidget(client);

    Label1 = named(new QLabel(u"メンバー(&M)"_s, client), u"Label1"_s);
    Text1 = makeTextBox(client, u"Text1"_s);
    Label2 = named(new toolkit::MouseLabel(client), u"Label2"_s);
    Text2 = named(new QLineEdit(client), u"Text2"_s);
    Text2->setMaxLength(4);
    Command1 = named(new toolkit::CommandButton(client), u"Command1"_s);
    Command1->setText(u"生成(&C)"_s);
    Label3 = named(new QLabel(u"結果(&R)"_s, client), u"Label3"_s);
    Text3 = makeTextBox(client, u"Text3"_s);
    Text3->setReadOnly(true);
    Text3->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    Text3->setUndoRedoEnabled(false);
    Text3->setFocusPolicy(Qt::StrongFocus);
    QFont resultFont(designFace, 12);
    resultFont.setWeight(QFont::Normal);
    Text3->setFont(resultFont);
    Timer1 = named(new toolkit::IntervalTimer(this), u"Timer1"_s);
    Line1[0] = named(new toolkit::LineControl(toolkit::LineControl::Shadow, client), u"Line1_0"_s);
    Line1[1] = named(new toolkit::LineControl(toolkit::LineControl::Highlight, client), u"Line1_1"_s);

    // Screen readers name the boxes by what they hold; labels and the button name themselves by caption.
    Text1->setAccessibleName(u"メンバー"_s);
    Text3->setAccessibleName(u"結果"_s);
    Line1[0]->setAccessibleName(u"区切り線"_s);
    Line1[1]->setAccessibleName(u"区切り線"_s);

    toolkit::fitTabStops(Text1);
    Label1->setBuddy(Text1);
    Label2->setBuddy(Text2);
    Label3->setBuddy(Text3);

    toolkit::placeInTwips(Label1, 120, 120, 1695, 255);
    toolkit::placeInTwips(Text1, 120, 360, 1695, 2295);
    toolkit::placeInTwips(Label2, 120, 2880, 1695, 255);
    toolkit::placeInTwips(Text2, 120, 3120, 1695, 270);
    toolkit::placeInTwips(Command1, 120, 3600, 1695, 735);
    toolkit::placeInTwips(Label3, 1920, 120, 1095, 255);
    toolkit::placeInTwips(Text3, 1920, 360, 4815, 3975);
    Line1[0]->setEnds(0, 0, 7080, 0);
    Line1[1]->setEnds(0, 15, 7080, 15);

    setTabOrder(Text1, Text2);
    setTabOrder(Text2, Command1);
    setTabOrder(Command1, Text3);
}

void MainForm::createMenus()
{
    QMenuBar *bar = menuBar();
    auto menu = [this](QWidget *parent, const QString &name, const QString &caption) {
        auto *m = named(new QMenu(caption, parent), name);
        m->setFont(font());
        return m;
    };
    auto item = [](QMenu *m, const QString &name, const QString &caption, const QKeySequence &key = {}) {
        auto *a = named(m->addAction(caption), name);
        a->setShortcut(key);
        // The menu shows the key; the boxes' key handling runs it, after checking the enabling rules.
        a->setShortcutContext(Qt::WidgetShortcut);
        return a;
    };
    auto separator = [](QMenu *m, const QString &name) { named(m->addSeparator(), name); };

    mnuFile = menu(bar, u"mnuFile"_s, u"ファイル(&F)"_s);
    mnuFileExit = item(mnuFile, u"mnuFileExit"_s, u"Tessalyの終了(&X)"_s);

    mnuEdit = menu(bar, u"mnuEdit"_s, u"編集(&E)"_s);
    mnuEditUndo = item(mnuEdit, u"mnuEditUndo"_s, u"元に戻す(&U)"_s, QKeySequence(Qt::CTRL | Qt::Key_Z));
    separator(mnuEdit, u"mnuEditSeparate1"_s);
    mnuEditCut = item(mnuEdit, u"mnuEditCut"_s, u"切り取り(&T)"_s, QKeySequence(Qt::CTRL | Qt::Key_X));
    mnuEditCopy = item(mnuEdit, u"mnuEditCopy"_s, u"コピー(&C)"_s, QKeySequence(Qt::CTRL | Qt::Key_C));
    mnuEditPaste = item(mnuEdit, u"mnuEditPaste"_s, u"貼り付け(&P)"_s, QKeySequence(Qt::CTRL | Qt::Key_V));
    mnuEditDelete = item(mnuEdit, u"mnuEditDelete"_s, u"削除(&D)"_s, QKeySequence(Qt::Key_Delete));
    mnuEditAllselect = item(mnuEdit, u"mnuEditAllselect"_s, u"すべて選択(&A)"_s, QKeySequence(Qt::CTRL | Qt::Key_A));
    separator(mnuEdit, u"mnuEditSeparate2"_s);
    mnuEditClear = menu(mnuEdit, u"mnuEditClear"_s, u"クリア(&L)"_s);
    mnuEdit->addMenu(mnuEditClear);
    const QString clearCaptions[] = {u"メンバー(&M)"_s, u"分割条件(&D)"_s, u"結果(&R)"_s};
    for (int i = 1; i <= 3; ++i)
        mnuEditClearText[i] = item(mnuEditClear, u"mnuEditClearText_%1"_s.arg(i), clearCaptions[i - 1]);
    separator(mnuEdit, u"mnuEditSeparate3"_s);
    mnuEditSequential = item(mnuEdit, u"mnuEditSequential"_s, u"連続番号(&S)..."_s);

    mnuView = menu(bar, u"mnuView"_s, u"表示(&V)"_s);
    mnuViewDivide = menu(mnuView, u"mnuViewDivide"_s, u"分割条件(&D)"_s);
    mnuView->addMenu(mnuViewDivide);
    const QString divideCaptions[] = {u"グループ数(&G)"_s, u"最小人数(&I)"_s, u"最大人数(&X)"_s};
    for (int i = 0; i <= 2; ++i) {
        mnuViewDivideMode[i] = item(mnuViewDivide, u"mnuViewDivideMode_%1"_s.arg(i), divideCaptions[i]);
        mnuViewDivideMode[i]->setCheckable(true);
    }
    separator(mnuView, u"mnuViewSeparate2"_s);
    mnuViewRate = menu(mnuView, u"mnuViewRate"_s, u"結果の表示速度(&R)"_s);
    mnuView->addMenu(mnuViewRate);
    const QString rateCaptions[] = {u"特急(&S)"_s, u"急行(&E)"_s, u"快速(&R)"_s, u"各停(&L)"_s};
    for (int i = 1; i <= 4; ++i) {
        mnuViewDispRate[i] = item(mnuViewRate, u"mnuViewDispRate_%1"_s.arg(i), rateCaptions[i - 1]);
        mnuViewDispRate[i]->setCheckable(true);
    }
    mnuViewFont = item(mnuView, u"mnuViewFont"_s, u"結果用フォント(&F)..."_s);

    mnuHelp = menu(bar, u"mnuHelp"_s, u"ヘルプ(&H)"_s);
    mnuHelpHelp = item(mnuHelp, u"mnuHelpHelp"_s, u"Tessalyヘルプ(&H)"_s);
    separator(mnuHelp, u"mnuHelpSeparate1"_s);
    mnuHelpWebpage = item(mnuHelp, u"mnuHelpWebpage"_s, u"Velmora Webページ(&W)"_s);
    separator(mnuHelp, u"mnuHelpSeparate2"_s);
    mnuHelpAbout = item(mnuHelp, u"mnuHelpAbout"_s, u"バージョン情報(&A)..."_s);

    bar->addMenu(mnuFile);
    bar->addMenu(mnuEdit);
    bar->addMenu(mnuView);
    bar->addMenu(mnuHelp);
}

void MainForm::connectEvents()
{
    connect(Command1, &QPushButton::clicked, this, &MainForm::Command1_Click);
    connect(Timer1, &toolkit::IntervalTimer::timeout, this, &MainForm::Timer1_Timer);
    connect(Label2, &toolkit::MouseLabel::mouseUp, this, &MainForm::Label2_MouseUp);

    connect(mnuFileExit, &QAction::triggered, this, &MainForm::mnuFileExit_Click);
    connect(mnuEdit, &QMenu::aboutToShow, this, &MainForm::mnuEdit_Click);
    connect(mnuEditUndo, &QAction::triggered, this, &MainForm::mnuEditUndo_Click);
    connect(mnuEditCut, &QAction::triggered, this, &MainForm::mnuEditCut_Click);
    connect(mnuEditCopy, &QAction::triggered, this, &MainForm::mnuEditCopy_Click);
    connect(mnuEditPaste, &QAction::triggered, this, &MainForm::mnuEditPaste_Click);
    connect(mnuEditDelete, &QAction::triggered, this, &MainForm::mnuEditDelete_Click);
    connect(mnuEditAllselect, &QAction::triggered, this, &MainForm::mnuEditAllselect_Click);
    for (QWidget *control : {static_cast<QWidget *>(Text1), static_cast<QWidget *>(Text2),
                             static_cast<QWidget *>(Text3), static_cast<QWidget *>(Command1)})
        control->installEventFilter(this);
    for (int i = 1; i <= 3; ++i)
        connect(mnuEditClearText[i], &QAction::triggered, this, [this, i] { mnuEditClearText_Click(i); });
    connect(mnuEditSequential, &QAction::triggered, this, &MainForm::mnuEditSequential_Click);
    for (int i = 0; i <= 2; ++i)
        connect(mnuViewDivideMode[i], &QAction::triggered, this, [this, i] { mnuViewDivideMode_Click(qint16(i)); });
    for (int i = 1; i <= 4; ++i)
        connect(mnuViewDispRate[i], &QAction::triggered, this, [this, i] { mnuViewDispRate_Click(qint16(i)); });
    connect(mnuViewFont, &QAction::triggered, this, &MainForm::mnuViewFont_Click);
    connect(mnuHelpHelp, &QAction::triggered, this, &MainForm::mnuHelpHelp_Click);
    connect(mnuHelpWebpage, &QAction::triggered, this, &MainForm::mnuHelpWebpage_Click);
    connect(mnuHelpAbout, &QAction::triggered, this, &MainForm::mnuHelpAbout_Click);

    auto *help = new QShortcut(QKeySequence(Qt::Key_F1), this);
    help->setContext(Qt::WindowShortcut);
    connect(help, &QShortcut::activated, this, [this] { toolkit::showHelpTopic(this, 3); });
}

void MainForm::Form_Load()
{
    GroupGeneral::SettingsPath = settings::chooseSettingsPath(toolkit::appFolder(), toolkit::exeFileName(),
                                                              toolkit::userConfigFolder());
    const QRect work = toolkit::workArea();
    setWindowTitle(toolkit::productName());

    settings::ScreenFacts screen;
    screen.twipsPerPixelX = toolkit::twipsPerPixelX();
    screen.twipsPerPixelY = toolkit::twipsPerPixelY();
    screen.workLeft = work.left();
    screen.workTop = work.top();
    screen.workRight = work.left() + work.width();
    screen.workBottom = work.top() + work.height();
    const settings::StoredSettings stored =
        settings::readSettings(GroupGeneral::SettingsPath, screen, fontSettingsOf(Text3->font()));

    loadedOuter = QRect(toolkit::twipsToPixelsX(stored.PosX), toolkit::twipsToPixelsY(stored.PosY),
                        toolkit::twipsToPixelsX(stored.Width), toolkit::twipsToPixelsY(stored.Height));
    toolkit::setOuterGeometry(this, loadedOuter);
    if (stored.WindowState == 2)
        setWindowState(Qt::WindowMaximized);
    else if (stored.WindowState == 1)
        setWindowState(Qt::WindowMinimized);
    mnuViewDivideMode_Click(stored.Mode);
    Text2->setText(QString::number(stored.Value));
    mnuViewDispRate_Click(stored.Train);
    GroupGeneral::SetNumberOnly(Text2, true);

    QFont resultFont = Text3->font();
    resultFont.setFamily(stored.Font.Name);
    resultFont.setItalic(stored.Font.Italic);
    resultFont.setPointSizeF(stored.Font.Size);
    resultFont.setStrikeOut(stored.Font.Strikethru);
    resultFont.setUnderline(stored.Font.Underline);
    resultFont.setWeight(QFont::Weight(stored.Font.Weight));
    Text3->setFont(resultFont);
    toolkit::fitTabStops(Text3);
    toolkit::setForeColor(Text3, stored.Color);
    toolkit::hideCaret(Text3);
    ZeroPadding = stored.ZeroPadding;
    GroupGeneral::FitSeparatorLines(Line1, centralWidget());
    engine::seedRandomFromClock();
    Form_Resize();
}

int MainForm::ScaleWidth() const
{
    return toolkit::pixelsToTwipsX(centralWidget()->width());
}

int MainForm::ScaleHeight() const
{
    return toolkit::pixelsToTwipsY(centralWidget()->height());
}

void MainForm::Form_Resize()
{
    if (isMinimized() || inResize)
        return;
    // Snapping back resizes the window, which comes back here; one pass at a time is enough, since the
    // layout below reads the sizes afresh.
    inResize = true;
    QRect outer = toolkit::outerGeometry(this);
    const int minWidth = toolkit::twipsToPixelsX(7200);
    const int minHeight = toolkit::twipsToPixelsY(5400);
    if (!isMaximized() && (outer.width() < minWidth || outer.height() < minHeight)) {
        outer.setWidth(qMax(outer.width(), minWidth));
        outer.setHeight(qMax(outer.height(), minHeight));
        toolkit::setOuterGeometry(this, outer);
    }
    inResize = false;
    if (QLayout *frame = layout())
        frame->activate();

    const int scaleWidth = ScaleWidth();
    const int scaleHeight = ScaleHeight();
    const int text1Height = scaleHeight - 2280;
    toolkit::placeInTwips(Text1, 120, 360, 1695, text1Height);
    const int label2Top = 360 + text1Height + 225;
    toolkit::placeInTwips(Label2, 120, label2Top, 1695, 255);
    const int text2Top = label2Top + 240;
    toolkit::placeInTwips(Text2, 120, text2Top, 1695, 270);
    toolkit::placeInTwips(Command1, 120, text2Top + 480, 1695, 735);
    toolkit::placeInTwips(Text3, 1920, 360, scaleWidth - 1920, scaleHeight - 360);
    toolkit::setHelpFilePath(toolkit::joinPath(toolkit::appFolder(), u"Tessaly.hlp"_s));
    GroupGeneral::FitSeparatorLines(Line1, centralWidget());
}

void MainForm::Form_Unload()
{
    if (unloaded)
        return;
    unloaded = true;
    Timer1->setInterval(0);
    toolkit::closeHelp();

    // Opened maximised and never restored: the stored rectangle is still the one to return to.
    const QRect normal = restorePending ? loadedOuter : toolkit::normalOuterGeometry(this);
    settings::SettingsToWrite values;
    values.PosX = toolkit::pixelsToTwipsX(normal.x());
    values.PosY = toolkit::pixelsToTwipsY(normal.y());
    values.Width = toolkit::pixelsToTwipsX(normal.width());
    values.Height = toolkit::pixelsToTwipsY(normal.height());
    values.WindowState = isMaximized() && !isMinimized() ? 2 : 0;
    if (const qint16 mode = checkedDivideMode(); mode >= 0)
        values.Mode = mode;
    values.ValueText = Text2->text();
    if (const qint16 rate = checkedDispRate(); rate > 0)
        values.Train = rate;
    values.Font = fontSettingsOf(Text3->font());
    values.Color = toolkit::foreColor(Text3);
    values.ZeroPadding = ZeroPadding;
    settings::writeSettings(GroupGeneral::SettingsPath, values);
}

void MainForm::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    settleFrame();
    Form_Resize();
}

void MainForm::moveEvent(QMoveEvent *event)
{
    QMainWindow::moveEvent(event);
    settleFrame();
}

void MainForm::settleFrame()
{
    // The window manager adds its frame only once the window is shown; the stored rectangle is the outer
    // one, so it is applied again as soon as the frame is known.
    if (frameSettled || toolkit::frameMargins(this).isNull())
        return;
    frameSettled = true;
    if (windowState() == Qt::WindowNoState)
        toolkit::setOuterGeometry(this, loadedOuter);
    else
        restorePending = true;
}

void MainForm::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange) {
        if (restorePending && windowState() == Qt::WindowNoState) {
            restorePending = false;
            toolkit::setOuterGeometry(this, loadedOuter);
        }
        Form_Resize();
    }
}

void MainForm::closeEvent(QCloseEvent *event)
{
    Form_Unload();
    event->accept();
}

bool MainForm::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress && editShortcut(static_cast<QKeyEvent *>(event)))
        return true;
    if (watched == Text2 && event->type() == QEvent::FocusIn) {
        // After Qt's own focus handling, which would otherwise place the caret over our selection.
        QMetaObject::invokeMethod(this, &MainForm::Text2_GotFocus, Qt::QueuedConnection);
    }
    return QMainWindow::eventFilter(watched, event);
}
