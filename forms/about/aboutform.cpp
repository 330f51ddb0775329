#include "forms/about/aboutform.h"

#include "forms/common/controlroutines.h"
#include "resources/strings.h"
#include "toolkit/appinfo.h"
#include "toolkit/colors.h"
#include "toolkit/controls.h"
#include "toolkit/messages.h"
#include "toolkit/screen.h"
#include "toolkit/shell.h"

#include <QFrame>
#include <QIcon>
#include <QLabel>
#include <QMainWindow>
#include <QPointer>
#include <QWindow>

using namespace Qt::StringLiterals;

namespace {

const QString designFace = u"MS UI Gothic"_s;
constexpr quint32 linkColour = 0x00FF0000; // pure blue, red in the low byte

} // namespace

AboutForm::AboutForm(QMainWindow *mainForm) : QDialog(nullptr), mainForm(mainForm)
{
    createControls();
    connectEvents();
    Form_Load();
}

void AboutForm::createControls()
{
    setObjectName(u"AboutForm"_s);
    setWindowTitle(u"バージョン情報"_s);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    setFont(QFont(designFace, 9));
    setFixedSize(toolkit::twipsToPixelsX(3960), toolkit::twipsToPixelsY(2805));

    Frame1 = new QFrame(this);
    Frame1->setObjectName(u"Frame1"_s);
    Frame1->setFrameShape(QFrame::Box);
    Frame1->setFrameShadow(QFrame::Sunken);
    toolkit::placeInTwips(Frame1, 240, 120, 3495, 1935);

    Image1 = new QLabel(Frame1);
    Image1->setObjectName(u"Image1"_s);
    Image1->setAlignment(Qt::AlignCenter);
    toolkit::placeInTwips(Image1, 600, 360, 615, 615);

    Label1 = new QLabel(Frame1);
    Label1->setObjectName(u"Label1"_s);
    Label1->setAlignment(Qt::AlignCenter);
    Label1->setFont(QFont(designFace, 12, QFont::Bold));
    toolkit::placeInTwips(Label1, 1320, 360, 1815, 255);

    Label2 = new QLabel(Frame1);
    Label2->setObjectName(u"Label2"_s);
    Label2->setAlignment(Qt::AlignCenter);
    toolkit::placeInTwips(Label2, 1320, 720, 1815, 255);

    Label3 = new QLabel(Frame1);
    Label3->setObjectName(u"Label3"_s);
    Label3->setAlignment(Qt::AlignCenter);
    toolkit::placeInTwips(Label3, 240, 1080, 3015, 255);

    Label4 = new toolkit::MouseLabel(Frame1);
    Label4->setObjectName(u"Label4"_s);
    Label4->setAlignment(Qt::AlignCenter);
    QFont linkFont(designFace, 9);
    linkFont.setUnderline(true);
    Label4->setFont(linkFont);
    QPalette linkPalette = Label4->palette();
    linkPalette.setColor(QPalette::WindowText, toolkit::colorFromColorRef(linkColour));
    Label4->setPalette(linkPalette);
    Label4->setToolTip(u"サポートページへ"_s);
    Label4->setCursor(Qt::PointingHandCursor);
    toolkit::placeInTwips(Label4, 1485, 1440, 525, 180);

    Command1 = new toolkit::CommandButton(this);
    Command1->setObjectName(u"Command1"_s);
    Command1->setText(u"OK"_s);
    Command1->setAutoDefault(true);
    Command1->setDefault(true);
    Command1->setCancel(true);
    toolkit::placeInTwips(Command1, 1320, 2280, 1335, 330);
    Command1->setFocus();
}

void AboutForm::connectEvents()
{
    connect(Label4, &toolkit::MouseLabel::mouseDown, this, &AboutForm::Label4_MouseDown);
    connect(Label4, &toolkit::MouseLabel::mouseMove, this, &AboutForm::Label4_MouseMove);
    connect(Label4, &toolkit::MouseLabel::mouseUp, this, &AboutForm::Label4_MouseUp);
    connect(Command1, &QPushButton::clicked, this, &AboutForm::Command1_Click);
}

void AboutForm::Form_Load()
{
    if (mainForm)
        GroupGeneral::PlaceDialog(this, mainForm);

    const QIcon icon = mainForm ? mainForm->windowIcon() : windowIcon();
    const QSize box = Image1->size();
    // The largest picture of the icon that fits the image box, drawn at its own size so it stays sharp.
    QSize pictureSize;
    for (const QSize &size : icon.availableSizes())
        if (size.width() <= box.width() && size.height() <= box.height() &&
            size.width() > pictureSize.width())
            pictureSize = size;
    if (pictureSize.isEmpty())
        pictureSize = box;
    Image1->setPixmap(icon.pixmap(pictureSize, devicePixelRatio()));

    Label1->setText(toolkit::productName());
    Label2->setText(u"Version "_s +
                    u"%1.%2"_s.arg(toolkit::versionMajor()).arg(toolkit::versionMinor(), 2, 10, QChar(u'0')));
    Label3->setText(toolkit::legalCopyright());
    Label4->setText(toolkit::loadText(resources::SupportPageText));
    fitLinkLabel();

    toolkit::informationSound();
}

// The link sizes itself to its text, room for the border included, and stays centred in the frame.
void AboutForm::fitLinkLabel()
{
    const int top = Label4->y();
    Label4->setBorderSingle(true);
    Label4->adjustSize();
    Label4->setBorderSingle(false);
    Label4->move((Frame1->width() - Label4->width()) / 2, top);
}

void AboutForm::Label4_MouseDown(int button, int, int)
{
    if (button == 1)
        Label4->setBorderSingle(true);
}

void AboutForm::Label4_MouseMove(int buttons, int x, int y)
{
    if (buttons != 1)
        return;
    const int width = toolkit::pixelsToTwipsX(Label4->width());
    const int height = toolkit::pixelsToTwipsY(Label4->height());
    const bool inside = x >= 0 && x <= width && y >= 0 && y <= height;
    if (inside && !Label4->borderSingle())
        Label4->setBorderSingle(true);
    else if (!inside && Label4->borderSingle())
        Label4->setBorderSingle(false);
}

void AboutForm::Label4_MouseUp(int button, int, int)
{
    if (button != 1 || !Label4->borderSingle())
        return;
    Label4->setBorderSingle(false);
    toolkit::openAddress(this, toolkit::loadText(resources::SupportPageText));
}

void AboutForm::Command1_Click()
{
    accept();
}

void AboutForm::showEvent(QShowEvent *event)
{
    // Owned by no form, yet kept above the main window and out of the task bar, as its transient.
    if (mainForm && mainForm->windowHandle() && windowHandle())
        windowHandle()->setTransientParent(mainForm->windowHandle());
    QDialog::showEvent(event);
}

void showAboutForm(QMainWindow *mainForm)
{
    QPointer<AboutForm> form = new AboutForm(mainForm);
    toolkit::showModal(form);
    delete form;
}
