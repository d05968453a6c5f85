// The File commands every test window shares over its setup file: Open, Save and Save As with their
// dialog, the overwrite question, the name the window takes and its changed flag, a write that fails.
#include "common/dialoganswers.h"
#include "common/testutil.h"
#include "compliance/services/testwindow.h"
#include "platform/system/programfolder.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

// A window of the ".tst" kind: its reads and writes are recorded and answer as told.
class SetupFile : public ::testing::Test, protected DialogAnswers {
protected:
    void SetUp() override { AnswerDialogs(); }
    void TearDown() override { StopAnsweringDialogs(); }

    SetupFileCommands Commands(bool openProposesFolder = false)
    {
        return SetupFileCommands({
            .kind =
                [openProposesFolder] {
                    const auto complete = [](const QString& n) { return n.contains(QLatin1Char('.')) ? n : n + QStringLiteral(".tst"); };
                    return SetupFileKind{.extension = QStringLiteral(".tst"),
                                         .openFilter = QStringLiteral("Tests (*.tst)|*.tst"),
                                         .saveFilter = QStringLiteral("Tests (*.tst)|*.tst"),
                                         .completeOpen = complete,
                                         .completeSave = complete,
                                         .ofKind = [](const QString& n) { return n.endsWith(QStringLiteral(".tst")); },
                                         .wrongKind = QStringLiteral("not a test file"),
                                         .overwriteQuestion = QStringLiteral("overwrite?"),
                                         .openProposesFolder = openProposesFolder};
                },
            .fileName = [this]() -> QString& { return fileName; },
            .changed = &changed,
            .read = [this](const QString& n) { reads << n; return readOk; },
            .write =
                [this](const QString& n) {
                    writes << n;
                    return writeOk;
                },
            .afterRead = [this] { ++afterReads; },
            .opened = [this](const QString& n) { opened << n + QStringLiteral(" as ") + fileName; },
        });
    }
    static QString Folder() { return QDir(ProgramFolder()).filePath(QStringLiteral("IEC_Test")); }

    TempDir dir;
    QString fileName;
    bool changed = true;
    bool readOk = true, writeOk = true;
    QStringList reads, writes, opened;
    int afterReads = 0;
};

TEST_F(SetupFile, SaveAsTakesTheNameOnlyOnceTheFileIsWritten)
{
    WriteText(dir.file(QStringLiteral("old.tst")), QStringLiteral("x"));
    const struct Case {
        const char* chosen;   // "" = Cancel
        int answer;           // to the overwrite question
        bool writeOk;
        bool written, result;
    } cases[] = {
        {"new", vbNo, true, true, true},          // completed with the extension, written, named
        {"new", vbNo, false, true, false},        // the write fails: the window keeps its name and its changes
        {"", vbNo, true, false, false},           // Cancel
        {"old.tst", vbNo, true, false, false},    // an existing file, No: nothing written
        {"old.tst", vbYes, true, true, true},     // Yes: written over
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.chosen) + (c.writeOk ? "" : " (failing)"));
        fileName = QStringLiteral("before.tst");
        changed = true;
        writeOk = c.writeOk;
        writes.clear();
        const QString name = *c.chosen ? dir.file(QLatin1String(c.chosen)) : QString();
        chosen = {name};
        answers = {c.answer};
        SetupFileCommands commands = Commands();
        EXPECT_EQ(commands.SaveAs(), c.result);
        const QString completed = name.contains(QLatin1Char('.')) || name.isEmpty() ? name : name + QStringLiteral(".tst");
        EXPECT_EQ(writes, c.written ? QStringList{completed} : QStringList{});
        EXPECT_EQ(fileName, c.result ? completed : QStringLiteral("before.tst"));
        EXPECT_EQ(changed, !c.result);
        EXPECT_EQ(dialogs.back().kind, FileDialogKind::Save);
        EXPECT_FALSE(dialogs.back().overwritePrompt);
    }
}

TEST_F(SetupFile, SaveWritesTheNamedFileOrAsksForOne)
{
    SetupFileCommands commands = Commands();
    // No name yet: Save As, proposing the test folder's files of the kind.
    chosen = {dir.file(QStringLiteral("a"))};
    commands.Save();
    ASSERT_EQ(dialogs.size(), 1);
    EXPECT_EQ(dialogs[0].initialDir, Folder());
    EXPECT_EQ(dialogs[0].defaultName, QStringLiteral("*.tst"));
    EXPECT_EQ(fileName, dir.file(QStringLiteral("a.tst")));
    EXPECT_FALSE(changed);

    // A named file is written without a dialog; a failed write leaves the changed flag set.
    for (const bool ok : {true, false}) {
        changed = true;
        writeOk = ok;
        writes.clear();
        commands.Save();
        EXPECT_EQ(writes, QStringList{dir.file(QStringLiteral("a.tst"))});
        EXPECT_EQ(changed, !ok);
        EXPECT_EQ(dialogs.size(), 1);
    }
}

TEST_F(SetupFile, OpenReadsOnlyItsKindAndTakesTheNameOfARead)
{
    SetupFileCommands commands = Commands();
    // Another kind of file: the message, nothing read.
    chosen = {dir.file(QStringLiteral("notes.txt"))};
    commands.Open();
    EXPECT_EQ(prompts, QStringList{QStringLiteral("not a test file")});
    EXPECT_TRUE(reads.isEmpty());
    EXPECT_EQ(afterReads, 0);

    // A read that fails: what follows a read, and the window keeps its name and its changes.
    fileName = QStringLiteral("before.tst");
    readOk = false;
    chosen = {dir.file(QStringLiteral("b"))};
    commands.Open();
    EXPECT_EQ(reads, QStringList{dir.file(QStringLiteral("b.tst"))});
    EXPECT_EQ(afterReads, 1);
    EXPECT_EQ(fileName, QStringLiteral("before.tst"));
    EXPECT_TRUE(changed);
    EXPECT_TRUE(opened.isEmpty());

    // A read: the window names the file before its own part runs; the changes are gone.
    readOk = true;
    chosen = {dir.file(QStringLiteral("c.tst"))};
    commands.Open();
    EXPECT_EQ(opened, QStringList{dir.file(QStringLiteral("c.tst")) + QStringLiteral(" as ") + dir.file(QStringLiteral("c.tst"))});
    EXPECT_FALSE(changed);
    // The dialog proposes the name it last held.
    EXPECT_EQ(dialogs.back().initialDir, dir.path());
    EXPECT_EQ(dialogs.back().defaultName, QStringLiteral("b.tst"));

    // A window whose Open always proposes the test folder.
    SetupFileCommands folderFirst = Commands(true);
    chosen = {dir.file(QStringLiteral("d.tst")), QString()};
    folderFirst.Open();
    folderFirst.Open();
    EXPECT_EQ(dialogs.back().initialDir, Folder());
    EXPECT_EQ(dialogs.back().defaultName, QStringLiteral("*.tst"));
}

} // namespace
