// Each set-up window passes the window check at its default size for the variants that change it, and
// leaves a rendering under /tmp for a look.
#include "setuprig.h"

#include "common/privatefolders.h"
#include "common/windowcheck.h"
#include "core/globals.h"
#include "link/modeltable.h"
#include "setup/frmConfig.h"
#include "setup/frmGuiSettings.h"
#include "setup/frmInit.h"
#include "setup/frmKQ15Init.h"
#include "setup/frmModels.h"
#include "setup/setupforms.h"

#include "common/entryfocus.h"

#include <QDir>

#include <memory>

class SetupWindows : public SetupRig {};

TEST_F(SetupWindows, ConfigurationWindowPerModel)
{
    struct Case {
        int model;
        float fw;
        const char* name;
    } cases[] = {{5, 4.4f, "kq45"}, {19, 5.2f, "zt90"}, {11, 3.9f, "kq15"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetModelParameters(c.model);
        gModelIndex = c.model;
        gFirmwareRevNum = c.fw;
        gUserLimits = {400, 45, 300, 150, 400, 200, -400, -200, 400};
        gVacOptMax = 400;
        Forms::UnloadConfig();
        frmConfig w;
        w.Form_Activate();
        EXPECT_WINDOW_OK(&w);
        SaveWindowImage(&w, QDir(RenderingFolder()).filePath(QStringLiteral("kqzt_frmConfig_%1.png")).arg(QLatin1String(c.name)));
        w.cmdCancel_Click();
    }
}

TEST_F(SetupWindows, PowerOnWindows)
{
    for (int model : {5, 17}) {
        SetModelParameters(model);
        gModelIndex = model;
        gOption[OptMode] = 1;
        frmInit w;
        w.Form_Load();
        EXPECT_WINDOW_OK(&w);
        SaveWindowImage(&w, QDir(RenderingFolder()).filePath(QStringLiteral("kqzt_frmInit_%1.png")).arg(model));
    }
    frmKQ15Init k;
    k.Form_Load();
    EXPECT_WINDOW_OK(&k);
    SaveWindowImage(&k, QDir(RenderingFolder()).filePath(QStringLiteral("kqzt_frmKQ15Init.png")));
    k.cmdCancel_Click();
}

TEST_F(SetupWindows, ProgramSettingsAndModelWindows)
{
    frmGuiSettings g;
    g.Form_Load();
    EXPECT_WINDOW_OK(&g);
    SaveWindowImage(&g, QDir(RenderingFolder()).filePath(QStringLiteral("kqzt_frmGuiSettings.png")));
    for (const char* maker : {"Korvanth", "Haldor"}) {
        gManufacturer = QLatin1String(maker);
        Forms::UnloadModels();
        frmModels m;
        m.Form_Activate();
        EXPECT_WINDOW_OK(&m);
        SaveWindowImage(&m, QDir(RenderingFolder()).filePath(QStringLiteral("kqzt_frmModels_%1.png")).arg(QLatin1String(maker)));
        m.cmdCancel_Click();
    }
}

// A power-on window destroyed while shown, with an edited voltage box in focus, runs none of its
// handlers (the box's editingFinished no longer reaches a window being destroyed); while it lives, leaving
// the box corrects the entry.
TEST_F(SetupWindows, DestroyingAShownPowerOnWindowRunsNoBoxHandler)
{
    SetModelParameters(5);
    gModelIndex = 5;
    auto w = std::make_unique<frmInit>();
    w->Form_Load();
    QLineEdit* box = w->txtInitV[0];
    ASSERT_TRUE(TypeIntoFocusedBox(w.get(), box, QStringLiteral("9999")));
    w->txtInitC[0]->setFocus();   // leaving the box runs its check: the entry is corrected
    QCoreApplication::processEvents();
    EXPECT_NE(box->text(), QStringLiteral("9999"));
    ASSERT_TRUE(TypeIntoFocusedBox(w.get(), box, QStringLiteral("9999")));
    ClearMsgBoxLog();
    EXPECT_EQ(EditingFinishedDuring(box, [&w] { w.reset(); }), 0);
    EXPECT_TRUE(MsgBoxPrompts().isEmpty());
}
