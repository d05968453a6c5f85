#include "common/privatefolders.h"

#include "platform/system/programfolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <cstdio>
#include <filesystem>
#include <memory>

namespace {

// Removed when the process ends.
std::unique_ptr<QTemporaryDir>& PrivateRoot()
{
    static std::unique_ptr<QTemporaryDir> root;
    return root;
}

// What the build put beside the program, without the programs and libraries themselves. (Plain copies:
// the toolkit's own copy makes each file durable on the disk, a cost a folder for one test does not need.)
bool CopyProgramFolder(const QString& from, const QString& to)
{
    namespace fs = std::filesystem;
    std::error_code error;
    fs::create_directories(to.toStdString(), error);
    if (error) return false;
    bool ok = true;
    for (const fs::directory_entry& entry : fs::directory_iterator(from.toStdString(), error)) {
        const fs::path target = fs::path(to.toStdString()) / entry.path().filename();
        std::error_code one;
        if (entry.is_directory(one)) {
            fs::copy(entry.path(), target, fs::copy_options::recursive, one);
        } else {
            const fs::perms p = entry.status(one).permissions();
            const bool program = (p & fs::perms::owner_exec) != fs::perms::none || entry.path().extension() == ".so";
            if (program) continue;
            fs::copy_file(entry.path(), target, one);
        }
        ok = ok && !one;
    }
    return ok && !error;
}

QString PrivateProgramFolder()
{
    static QString folder;
    if (!folder.isEmpty()) return folder;
    const QString copy = QDir(PrivateRoot()->path()).filePath(QStringLiteral("program"));
    if (!CopyProgramFolder(BuiltProgramFolder(), copy))
        std::fprintf(stderr, "The private copy of the program folder in %s is not whole.\n", qPrintable(copy));
    folder = copy;
    return folder;
}

} // namespace

QString BuiltProgramFolder() { return QCoreApplication::applicationDirPath(); }

QString RenderingFolder()
{
    QString folder = qEnvironmentVariable("KQZT_RENDER_DIR");
    if (folder.isEmpty())
        folder = QDir(PrivateRoot() ? PrivateRoot()->path() : QDir::tempPath()).filePath(QStringLiteral("renderings"));
    QDir().mkpath(folder);
    return folder;
}

void UsePrivateTestFolders()
{
    PrivateRoot() = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/kqzt-test-folders-XXXXXX"));
    if (!PrivateRoot()->isValid()) {
        std::fprintf(stderr, "No private test folder: %s\n", qPrintable(PrivateRoot()->errorString()));
        std::abort();
    }
    const QString work = QDir(PrivateRoot()->path()).filePath(QStringLiteral("work"));
    if (!QDir().mkpath(work) || !QDir::setCurrent(work)) {
        std::fprintf(stderr, "No private working folder in %s\n", qPrintable(PrivateRoot()->path()));
        std::abort();
    }
    SetProgramFolderSource(&PrivateProgramFolder);
}
