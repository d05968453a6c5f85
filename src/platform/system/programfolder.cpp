#include "platform/system/programfolder.h"

#include <QCoreApplication>

namespace {
ProgramFolderSource gProgramFolderSource = nullptr;
} // namespace

QString ProgramFolder()
{
    return gProgramFolderSource ? gProgramFolderSource() : QCoreApplication::applicationDirPath();
}

void SetProgramFolderSource(ProgramFolderSource source) { gProgramFolderSource = source; }
