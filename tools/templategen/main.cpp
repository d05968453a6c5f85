// Writes the document templates of the reports into a folder, from their descriptions (tools/templates).
//   kqzt_templategen <output folder> <description.txt>...
#include "platform/documents/docx.h"
#include "platform/documents/docxtemplate.h"
#include "platform/system/platformerror.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: kqzt_templategen <output folder> <description.txt>...\n");
        return 2;
    }
    const QDir out(args[0]);
    if (!out.exists() && !QDir().mkpath(args[0])) {
        std::fprintf(stderr, "cannot create %s\n", qPrintable(args[0]));
        return 1;
    }
    for (const QString& list : args.mid(1)) {
        QFile file(list);
        if (!file.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "cannot read %s\n", qPrintable(list));
            return 1;
        }
        const QString description = QString::fromUtf8(file.readAll());
        const QString name = TemplateFileName(description, QFileInfo(list).completeBaseName() + QStringLiteral(".docx"));
        try {
            DocxDocument doc;
            BuildDocxTemplate(description, doc);
            doc.saveAs(out.filePath(name));
        } catch (const PlatformError& e) {
            std::fprintf(stderr, "%s: %s\n", qPrintable(list), qPrintable(e.text()));
            return 1;
        }
    }
    return 0;
}
