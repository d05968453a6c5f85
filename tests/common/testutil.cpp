#include "common/testutil.h"

#include "platform/msgbox.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>
#include <QUuid>
#include <clocale>

TempDir::TempDir()
{
    mPath = QDir::tempPath() + QStringLiteral("/kqzt-test-") + QUuid::createUuid().toString(QUuid::Id128);
    QDir().mkpath(mPath);
}

TempDir::~TempDir() { QDir(mPath).removeRecursively(); }

QString ReadText(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(f.readAll());
}

bool WriteText(const QString& path, const QString& text)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    return f.write(text.toUtf8()) >= 0;
}

QByteArray ReadBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool WriteBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

GermanLocale::GermanLocale()
{
    std::setlocale(LC_ALL, "de_DE.UTF-8");
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
}

GermanLocale::~GermanLocale()
{
    std::setlocale(LC_ALL, "C");
    QLocale::setDefault(QLocale::c());
}

QStringList LoggedPrompts()
{
    QStringList prompts;
    for (const MsgBoxRequest& r : MsgBoxLog()) prompts << r.prompt;
    return prompts;
}
