#include "setup/frmSplash.h"

#include "platform/events/clock.h"
#include "platform/documents/twips.h"
#include "platform/system/programfonts.h"

#include <QLabel>
#include <QPointer>

namespace {
QPointer<frmSplash> gSplash;
} // namespace

frmSplash::frmSplash(QWidget* parent) : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("frmSplash"));
    setAttribute(Qt::WA_DeleteOnClose, true);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(128, 128, 128));
    setPalette(pal);
    QFont f(ProgramFontFamily(QStringLiteral("MS Sans Serif")));
    f.setPointSizeF(8.25);
    f.setBold(true);
    setFont(f);
    Label1 = new QLabel(QStringLiteral("Please wait while this program retrieves the Power Source configuration..."), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    QFont lf(ProgramFontFamily(QStringLiteral("Arial")));
    lf.setStyleHint(QFont::SansSerif);
    lf.setPointSize(12);
    lf.setBold(true);
    Label1->setFont(lf);
    Label1->setWordWrap(true);
    Label1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Label1->setAttribute(Qt::WA_TranslucentBackground, true);
    Label1->setStyleSheet(QStringLiteral("color: rgb(255, 255, 0); background: transparent;"));
    const QRect area(ScreenTwipsToPixels(480), ScreenTwipsToPixels(360), ScreenTwipsToPixels(2895),
                     ScreenTwipsToPixels(1335));
    // A font wider than the designed one gets the height it needs: the window grows with it.
    const int needed = Label1->heightForWidth(area.width());
    const int grow = qMax(0, needed - area.height());
    Label1->setGeometry(area.adjusted(0, 0, 0, grow));
    setFixedSize(ScreenTwipsToPixels(3600), ScreenTwipsToPixels(1740) + grow);
}

void frmSplash::Form_Load()
{
    move(ScreenTwipsToPixels(100), ScreenTwipsToPixels(100));
    show();
    DoEvents();
}

namespace Forms {
::frmSplash* frmSplashShown() { return gSplash.data(); }
} // namespace Forms

void OpenSplash(bool close)
{
    if (close) {
        if (gSplash) {
            gSplash->close();   // deletes it
            gSplash = nullptr;
        }
        return;
    }
    if (!gSplash) gSplash = new frmSplash;
    gSplash->Form_Load();
}
