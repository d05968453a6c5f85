// The Interface window beside a logging measurement cycle: the cycle's log never changes its source.
#include "common/privatefolders.h"
#include "common/testutil.h"
#include "common/windowcheck.h"
#include "core/globals.h"
#include "fakesource/fakelink.h"
#include "io/transports.h"
#include "measure/frmMeas.h"
#include "measure/measfixture.h"
#include "platform/events/clock.h"
#include "platform/events/msgbox.h"
#include "setup/frmInter.h"

#include <QDir>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>

namespace {

class MeasCycleBesideInter : public MeasFixture {
protected:
    void SetUp() override
    {
        MeasFixture::SetUp();
        gLogSettings[0].Phase = {-1, 0, 0};
        gLogSettings[0].Readout = {};
        gLogSettings[0].FileName = dir.file(QStringLiteral("cycle.txt"));
        gLogSettings[0].Extra = -1;
        gLogSeparator = 9;
    }
    // The frequency field of each record of the log.
    QStringList LoggedFrequencies() const
    {
        QStringList out;
        const QStringList lines = ReadText(gLogSettings[0].FileName).split(QStringLiteral("\r\n"));
        for (qsizetype i = 2; i < lines.size(); ++i)
            if (!lines[i].isEmpty()) out << lines[i].split(QLatin1Char('\t')).value(2);
        return out;
    }
    TempDir dir;
};

} // namespace

// A logging "Cycle" reads from the source in use. In the Interface window, "Verify Connection..." of
// another source (its port) is refused naming the cycle's window: a failed Verify, Close disabled, nothing
// reaching the other source. A Close that would go to simulation is refused too, and leaves the window
// open; Cancel then closes it without applying the choice. Every record of the log, before and after,
// comes from the first source. A Verify of the connection in use goes through, and the cycle goes on.
TEST_F(MeasCycleBesideInter, AVerifyOrCloseOntoAnotherSourceDuringALoggingCycleIsRefusedNamingIt)
{
    FakeLink second;
    ASSERT_TRUE(second.UseLan());
    second.Source().SetValue(QStringLiteral("measFreq"), QStringLiteral("400.00"));
    FakeLink first;   // the connection in use
    ASSERT_TRUE(first.UseLan());
    first.Source().SetValue(QStringLiteral("measFreq"), QStringLiteral("50.00"));
    frmMeas meas;
    meas.optMode[1]->setChecked(true);
    meas.txtLog->setText(QStringLiteral("1"));
    meas.cmdMeas_Click();
    ASSERT_TRUE(WaitUntil([&] { return LoggedFrequencies().size() >= 1; }, 20000));

    frmInter w;
    w.Form_Load();
    w.show();
    const QString why = QStringLiteral("\"AC Source Measurements\" is reading from the connection in use; stop it there "
                                       "before changing the connection.");
    const QStringList octets = {QStringLiteral("127"), QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("1")};
    for (int i = 0; i < 4; ++i) w.IPField[size_t(i)]->setText(octets[i]);
    w.txtIPPort->setText(QString::number(second.TcpPort()));
    second.WaitForWritten();
    second.Source().ClearLog();
    w.cmdVerify_Click();
    EXPECT_EQ(w.txtReceive->toPlainText(), QStringLiteral("The source was not identified: ") + why);
    EXPECT_FALSE(w.cmdOK->isEnabled());
    EXPECT_WINDOW_OK(&w);
    SaveWindowImage(&w, QDir(RenderingFolder()).filePath(QStringLiteral("kqzt_frmInter_cycle_refused.png")));

    // Simulation chosen: its Close is refused, and the window's other ways out apply nothing.
    w.optType[0]->setChecked(true);
    w.optType_Click(0);
    ASSERT_TRUE(w.cmdOK->isEnabled());
    ClearMsgBoxLog();
    w.cmdOK_Click();
    ASSERT_EQ(MsgBoxLog().size(), 1);
    EXPECT_EQ(MsgBoxLog().first().prompt, QStringLiteral("The interface was not changed: ") + why);
    EXPECT_FALSE(w.isHidden());
    w.cmdCancel_Click();
    EXPECT_TRUE(w.isHidden());
    EXPECT_EQ(gInterfaceType, InterfaceLan);
    EXPECT_EQ(gSocketPort, first.TcpPort());
    EXPECT_EQ(gDialogResult, 0);

    // The connection in use verifies and closes; the cycle goes on, on its source.
    const qsizetype before = LoggedFrequencies().size();
    frmInter again;
    again.Form_Load();
    again.show();
    for (int i = 0; i < 4; ++i) again.IPField[size_t(i)]->setText(octets[i]);
    again.txtIPPort->setText(QString::number(first.TcpPort()));
    again.cmdVerify_Click();
    EXPECT_TRUE(again.txtReceive->toPlainText().startsWith(QStringLiteral("Found:"))) << again.txtReceive->toPlainText().toStdString();
    ASSERT_TRUE(again.cmdOK->isEnabled());
    again.cmdOK_Click();
    EXPECT_TRUE(again.isHidden());
    EXPECT_TRUE(WaitUntil([&] { return LoggedFrequencies().size() >= before + 2; }, 20000));
    meas.cmdStop_Click();
    EXPECT_TRUE(WaitUntil([&] { return !meas.Running(); }, 20000));
    const QStringList logged = LoggedFrequencies();
    EXPECT_EQ(logged.count(QStringLiteral("50.00")), logged.size()) << logged.join(QLatin1Char('|')).toStdString();
    second.WaitForWritten();
    EXPECT_TRUE(second.Source().Lines().isEmpty()) << second.Source().Lines().join(QLatin1Char('|')).toStdString();
}
