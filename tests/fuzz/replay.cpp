// The replay program of the fuzz targets: `fuzz_replay NAME PATH...` gives every file of the folders (or
// the files) named after the target's name to that target's entry point once. A crash, a sanitizer report
// or an exception that escapes fails the run; so do a folder with no files and a name of no target.
#include "replaytargets.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <cstdio>
#include <exception>

int main(int argc, char** argv)
{
    const FuzzEntry target = argc > 1 ? FuzzTargetNamed(argv[1]) : nullptr;
    if (!target) {
        std::fprintf(stderr, "usage: %s NAME PATH... (NAME: a fuzz target, as gridfile for fuzz_gridfile.cpp)\n", argv[0]);
        return 2;
    }
    int replayed = 0;
    for (int i = 2; i < argc; ++i) {
        QStringList files;
        const QString arg = QString::fromLocal8Bit(argv[i]);
        if (QFileInfo(arg).isDir()) {
            QDirIterator it(arg, QDir::Files, QDirIterator::Subdirectories);
            while (it.hasNext()) files << it.next();
            files.sort();
        } else {
            files << arg;
        }
        for (const QString& path : files) {
            QFile f(path);
            if (!f.open(QIODevice::ReadOnly)) {
                std::fprintf(stderr, "cannot read %s\n", qPrintable(path));
                return 2;
            }
            const QByteArray data = f.readAll();
            try {
                target(reinterpret_cast<const uint8_t*>(data.constData()), size_t(data.size()));
            } catch (const std::exception& e) {
                std::fprintf(stderr, "%s: exception escaped: %s\n", qPrintable(path), e.what());
                return 1;
            }
            ++replayed;
        }
    }
    std::printf("replayed %d inputs\n", replayed);
    return replayed > 0 ? 0 : 2;
}
