#include "forms/about/aboutdialog.h"

#include "forms/common/placement.h"
#include "resources/strings.h"
#include "toolkit/appinfo.h"
#include "toolkit/colors.h"
#include "toolkit/controls.h"
#include "toolkit/messages.h"
#include "toolkit/screen.h"
#include "toolkit/shell.h"

#include <QFontMetrics>
#include <QFrame>
#include <QIcon>
#include <QLabel>
#include <QMainWindow>
#include <QPointer>
#include <QWindow>

using namespace Qt::StringLiterals;

namespace {

constexpr quint32 linkColour = 0x00FF0000; // pure blue, red in the low byte

} // namespace

AboutDialog::AboutDialog(QMainWindow *mainWindow) : QDialog(nullptr), mainWindow(mainWindow)
{
    createControls();
    connectEvents();
    fillFromProgram();
}

void AboutDialog::createControls()
{
    setObjectName(u"AboutDialog"_s);
    setWindowTitle(u"バージョン情報"_s);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    setFont(QFont(toolkit::defaultFaceName(), 9));
    setFixedSize(toolkit::twipsToPixelsX(3960), toolkit::twipsToPixelsY(2805));

    frame = new QFrame(this);
    frame->setObjectName(u"frame"_s);
    frame->setFrameShape(QFrame::Box);
    frame->setFrameShadow(QFrame::Sunken);
    toolkit::placeInTwips(frame, 240, 120, 3495, 1935);

    iconLabel = new QLabel(frame);
    iconLabel->setObjectName(u"iconLabel"_s);
    iconLabel->setAlignment(Qt::AlignCenter);
    toolkit::placeInTwips(iconLabel, 600, 360, 615, 615);

    productLabel = new QLabel(frame);
    productLabel->setObjectName(u"productLabel"_s);
    productLabel->setAlignment(Qt::AlignCenter);
    productLabel->setFont(QFont(toolkit::defaultFaceName(), 12, QFont::Bold));
    toolkit::placeInTwips(productLabel, 1320, 360, 1815, 255);

    versionLabel = new QLabel(frame);
    versionLabel->setObjectName(u"versionLabel"_s);
    versionLabel->setAlignment(Qt::AlignCenter);
    toolkit::placeInTwips(versionLabel, 1320, 720, 1815, 255);

    copyrightLabel = new QLabel(frame);
    copyrightLabel->setObjectName(u"copyrightLabel"_s);
    copyrightLabel->setAlignment(Qt::AlignCenter);
    toolkit::placeInTwips(copyrightLabel, 240, 1080, 3015, 255);

    supportLink = new toolkit::MouseLabel(frame);
    supportLink->setObjectName(u"supportLink"_s);
    supportLink->setAlignment(Qt::AlignCenter);
    QFont linkFont(toolkit::defaultFaceName(), 9);
    linkFont.setUnderline(true);
    supportLink->setFont(linkFont);
    QPalette linkPalette = supportLink->palette();
    linkPalette.setColor(QPalette::WindowText, toolkit::colorFromColorRef(linkColour));
    supportLink->setPalette(linkPalette);
    supportLink->setToolTip(u"サポートページへ"_s);
    supportLink->setCursor(Qt::PointingHandCursor);
    toolkit::placeInTwips(supportLink, 1485, 1440, 525, 180);

    okButton = new toolkit::CommandButton(this);
    okButton->setObjectName(u"okButton"_s);
    okButton->setText(u"OK"_s);
    okButton->setAutoDefault(true);
    okButton->setDefault(true);
    okButton->setCancel(true);
    toolkit::placeInTwips(okButton, 1320, 2280, 1335, 330);
    okButton->setFocus();
}

void AboutDialog::connectEvents()
{
    connect(supportLink, &toolkit::MouseLabel::mouseDown, this, &AboutDialog::linkPressed);
    connect(supportLink, &toolkit::MouseLabel::mouseMove, this, &AboutDialog::linkDragged);
    connect(supportLink, &toolkit::MouseLabel::mouseUp, this, &AboutDialog::linkReleased);
    connect(okButton, &QPushButton::clicked, this, &QDialog::accept);
}

void AboutDialog::fillFromProgram()
{
    if (mainWindow)
        forms::placeDialog(this, mainWindow);

    const QIcon icon = mainWindow ? mainWindow->windowIcon() : windowIcon();
    const QSize box = iconLabel->size();
    // The largest picture of the icon that fits the image box, drawn at its own size so it stays sharp.
    QSize pictureSize;
    for (const QSize &size : icon.availableSizes())
        if (size.width() <= box.width() && size.height() <= box.height() &&
            size.width() > pictureSize.width())
            pictureSize = size;
    if (pictureSize.isEmpty())
        pictureSize = box;
    iconLabel->setPixmap(icon.pixmap(pictureSize, devicePixelRatio()));

    productLabel->setText(toolkit::productName());
    versionLabel->setText(u"Version "_s + toolkit::versionText());
    copyrightLabel->setText(toolkit::legalCopyright());
    supportLink->setText(toolkit::loadText(resources::SupportPageText));
    fitSupportLink();

    toolkit::informationSound();
}

// The link sizes itself to its text, room for the border included, and stays centred inside the frame's
// own border. An address too long for the frame is shortened in the middle; the link opens all of it.
void AboutDialog::fitSupportLink()
{
    const QString address = supportLink->text();
    const int top = supportLink->y();
    const QRect inside = frame->contentsRect();
    supportLink->setOutlined(true);
    supportLink->adjustSize();
    if (supportLink->width() > inside.width()) {
        const QFontMetrics metrics = supportLink->fontMetrics();
        const int room = supportLink->width() - metrics.horizontalAdvance(address);
        supportLink->setText(metrics.elidedText(address, Qt::ElideMiddle, inside.width() - room));
        supportLink->adjustSize();
        supportLink->resize(qMin(supportLink->width(), inside.width()), supportLink->height());
    }
    supportLink->setOutlined(false);
    supportLink->move(inside.left() + (inside.width() - supportLink->width()) / 2, top);
}

void AboutDialog::linkPressed(int button, int, int)
{
    if (button == 1)
        supportLink->setOutlined(true);
}

void AboutDialog::linkDragged(int buttons, int x, int y)
{
    if (buttons != 1)
        return;
    const int width = toolkit::pixelsToTwipsX(supportLink->width());
    const int height = toolkit::pixelsToTwipsY(supportLink->height());
    const bool inside = x >= 0 && x <= width && y >= 0 && y <= height;
    if (inside && !supportLink->isOutlined())
        supportLink->setOutlined(true);
    else if (!inside && supportLink->isOutlined())
        supportLink->setOutlined(false);
}

void AboutDialog::linkReleased(int button, int, int)
{
    if (button != 1 || !supportLink->isOutlined())
        return;
    supportLink->setOutlined(false);
    toolkit::openAddress(this, toolkit::loadText(resources::SupportPageText));
}

void AboutDialog::showEvent(QShowEvent *event)
{
    // Owned by no window, yet kept above the main window and out of the task bar, as its transient.
    if (mainWindow && mainWindow->windowHandle() && windowHandle())
        windowHandle()->setTransientParent(mainWindow->windowHandle());
    QDialog::showEvent(event);
}

void showAboutDialog(QMainWindow *mainWindow)
{
    QPointer<AboutDialog> dialog = new AboutDialog(mainWindow);
    toolkit::showModal(dialog);
    delete dialog;
}
