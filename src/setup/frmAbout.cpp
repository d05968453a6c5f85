#include "setup/frmAbout.h"

#include "core/globals.h"
#include "shell/help.h"
#include "shell/programfiles.h"
#include "platform/documents/twips.h"
#include "setup/about_logic.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr int kLogoWidth = 120, kLogoHeight = 32;

QLabel* Logo(QWidget* parent, const char* name, const char* resource, int scale)
{
    auto* l = new QLabel(parent);
    l->setObjectName(QLatin1String(name));
    l->setPixmap(QIcon(QLatin1String(resource)).pixmap(QSize(kLogoWidth * scale, kLogoHeight * scale)));
    l->setFixedSize(kLogoWidth * scale, kLogoHeight * scale);
    l->setHidden(true);
    return l;
}

// Guards a step: an error leaves its labels as designed.
template <typename F> void Step(F f)
{
    try {
        f();
    } catch (...) {
    }
}

} // namespace

frmAbout::frmAbout(QWidget* owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("frmAbout"));
    setWindowTitle(QStringLiteral("About Zur UdeZaro"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    Build();
}

void frmAbout::Build()
{
    auto* root = new QVBoxLayout(this);
    root->setSpacing(6);
    auto* top = new QHBoxLayout;
    auto* logos = new QVBoxLayout;
    // The maker's and the partners' logos; one is shown by edition.
    imgApplicationIcon = Logo(this, "imgApplicationIcon", ":/images/ZQlogo.svg", 2);
    imgPellix = Logo(this, "imgPellix", ":/images/Pellixlogo.svg", 2);
    imgHaldor = Logo(this, "imgHaldor", ":/images/Oemlogo.svg", 1);
    imageQuenta = Logo(this, "imageQuenta", ":/images/quentalogo.svg", 1);
    for (QLabel* l : {imgApplicationIcon, imgPellix, imgHaldor, imageQuenta}) logos->addWidget(l);
    logos->addStretch();
    top->addLayout(logos);
    auto* names = new QVBoxLayout;
    lblApplicationName = new QLabel(QStringLiteral("ZE Dedov Ovezav Azerido Rozadad"), this);
    QFont big = lblApplicationName->font();
    big.setBold(true);
    big.setPointSizeF(big.pointSizeF() * 1.3);
    lblApplicationName->setFont(big);
    names->addWidget(lblApplicationName);
    auto* version = new QHBoxLayout;
    lblVersionLabel = new QLabel(QStringLiteral("Version:"), this);
    lblVersion = new QLabel(QStringLiteral("version number"), this);
    version->addWidget(lblVersionLabel);
    version->addWidget(lblVersion);
    version->addStretch();
    names->addLayout(version);
    lblAuthorName = new QLabel(QLatin1String(kMakerContactLine), this);
    names->addWidget(lblAuthorName);
    names->addStretch();
    top->addLayout(names, 1);
    root->addLayout(top);

    auto* linLine1 = new QFrame(this);
    linLine1->setObjectName(QStringLiteral("linLine1"));
    linLine1->setFrameShape(QFrame::HLine);
    linLine1->setFrameShadow(QFrame::Sunken);
    root->addWidget(linLine1);

    auto* g = new QGridLayout;
    g->setVerticalSpacing(2);
    g->setHorizontalSpacing(12);
    struct Row {
        QLabel** caption;
        const char* captionText;
        QLabel** value;
        const char* valueText;
    };
    const Row rows[] = {
        {&Label2, "Test Library ID:", &lblSummaryFileID, "n/a"},
        {&Label1, "Test Library Date:", &lblSummaryFileDate, "n/a"},
        {&lblPlatFormLabel, "Operating System:", &lblWinPlatform, "Unknown"},
        {&lblWinVersionLabel, "Version:", &lblWinVer, "Unknown"},
        {&lblBuildLabel, "Build number:", &lblWinBuild, "Unknown"},
        {&lblComputerName, "Computer name:", &lblPCName, "Unspecified"},
        {&lblUserNameLabel, "User name:", &lblUserName, "Unspecified"},
        {&lblCPULabel, "Processor Type:", &lblCPU, "Unknown"},
        {&lblNoProcessorsLabel, "No of Processors:", &lblNoProcessors, "Unknown"},
    };
    int r = 0;
    for (const Row& row : rows) {
        *row.caption = new QLabel(QLatin1String(row.captionText), this);
        *row.value = new QLabel(QLatin1String(row.valueText), this);
        (*row.value)->setTextInteractionFlags(Qt::TextSelectableByMouse);
        g->addWidget(*row.caption, r, 0);
        g->addWidget(*row.value, r, 1);
        ++r;
    }
    g->setColumnStretch(1, 1);
    root->addLayout(g);
    root->addStretch();

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    cmdOK = new QPushButton(QStringLiteral("OK"), this);
    cmdOK->setDefault(true);
    buttons->addWidget(cmdOK);
    root->addLayout(buttons);
    connect(cmdOK, &QPushButton::clicked, this, [this] { accept(); });
    resize(ScreenTwipsToPixels(6720), ScreenTwipsToPixels(kAboutDesignHeightTwips));
}

void frmAbout::Form_Load(const QString& programFolder)
{
    int height = kAboutDesignHeightTwips;
    Step([&] {
        const AboutEdition e = AboutEditionFor(gManufacturer);
        for (QLabel* l : {imgApplicationIcon, imgPellix, imgHaldor, imageQuenta})
            l->setHidden(l->objectName() != e.logoControl);
        lblAuthorName->setText(e.authorLine);
        height = e.heightTwips;
    });
    Step([&] {
        const TestLibraryLabels t = ReadTestLibraryLabels(programFolder, gSeries);
        lblSummaryFileDate->setText(t.date);
        lblSummaryFileID->setText(t.id);
    });
    Step([&] {
        setWindowTitle(QStringLiteral("About ") + gAppTitle);
        lblApplicationName->setText(gAppTitle);
        lblVersion->setText(gAppVersion);
    });
    Step([&] {
        const MachineFacts f = ReadMachineFacts();
        const std::pair<QLabel*, QString> facts[] = {{lblWinPlatform, f.system}, {lblWinVer, f.version},
                                                      {lblWinBuild, f.build},     {lblPCName, f.computer},
                                                      {lblUserName, f.user},      {lblCPU, f.cpu},
                                                      {lblNoProcessors, f.processors}};
        for (const auto& [label, text] : facts)
            if (!text.isEmpty()) label->setText(text);
    });
    const int width = qMax(ScreenTwipsToPixels(6720), sizeHint().width());
    setFixedSize(width, qMax(ScreenTwipsToPixels(height), minimumSizeHint().height()));
}

void OpenAbout(QWidget* owner, bool modal)
{
    auto* w = new frmAbout(owner);
    w->setAttribute(Qt::WA_DeleteOnClose, true);
    w->Form_Load(ProgramFolder());
    if (modal) {
        w->exec();
    } else {
        w->show();
        w->raise();
    }
}
