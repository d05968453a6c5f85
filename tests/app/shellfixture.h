#pragma once
// A main window under test: fresh program state, a throw-away settings store and runtime folder (the
// single-instance lock), message boxes answered by their default, and the window kept from ending the
// test process when it closes.
#include "shell/forms.h"
#include "io/programreset.h"
#include "app/frmMain.h"
#include "setup/setupforms.h"
#include "app/settingsstore.h"
#include "common/testutil.h"
#include "core/globals.h"
#include "platform/events/clock.h"
#include "platform/events/msgbox.h"

#include <QFile>
#include <QLocale>
#include <QSettings>
#include <gtest/gtest.h>
#include <memory>

class ShellFixture : public ::testing::Test {
protected:
    TempDir config, runtime, program;

    void SetUp() override
    {
        ResetProgramState();
        Forms::Clear();
        Forms::ResetSetupForms();
        ClearMsgBoxLog();
        SetMsgBoxResponder({});
        Clock::SetSpeed(20);   // the read-backs' fixed pauses
        PointStoreHere();
        QFile::setPermissions(runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
    }
    void TearDown() override { QLocale::setDefault(QLocale::c()); }

    void PointStoreHere() { QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, config.path()); }

    std::unique_ptr<frmMain> Window(const QStringList& args = {})
    {
        auto w = std::make_unique<frmMain>();
        w->EndProgramOnClose = false;
        w->ProgramFolder = program.path();
        w->CommandLineArgs = args;
        return w;
    }
    QString StoreFile() const
    {
        const QString app = SettingsStore::ApplicationName();
        return config.path() + QLatin1Char('/') + app + QLatin1Char('/') + app + QStringLiteral(".ini");
    }
    void Store(const QString& key, const QVariant& value) { QSettings(StoreFile(), QSettings::IniFormat).setValue(key, value); }
    QString Stored(const QString& key) const { return QSettings(StoreFile(), QSettings::IniFormat).value(key).toString(); }
    QStringList Prompts() const
    {
        QStringList l;
        for (const MsgBoxRequest& r : MsgBoxLog()) l << r.prompt;
        return l;
    }
};
