#include "common/reportcheck.h"
#include "common/timescale.h"

#include "platform/documents/docx.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QXmlStreamReader>
#include <gtest/gtest.h>

QByteArray FileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QString BookmarkText(const QByteArray& xml, const QString& name)
{
    const QRegularExpression span(QStringLiteral("w:name=\"") + QRegularExpression::escape(name)
                                  + QStringLiteral("\"[^>]*/>(.*?)<w:bookmarkEnd"),
                                  QRegularExpression::DotMatchesEverythingOption);
    const auto m = span.match(QString::fromUtf8(xml));
    if (!m.hasMatch()) return QStringLiteral("<no bookmark>");
    QString text;
    auto t = QRegularExpression(QStringLiteral("<w:t[^>]*>([^<]*)</w:t>")).globalMatch(m.captured(1));
    while (t.hasNext()) text += t.next().captured(1);
    return text;
}

QString PartText(const QByteArray& xml)
{
    QXmlStreamReader r(xml);
    QString text;
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement() && r.qualifiedName() == QLatin1String("w:pPr")) r.skipCurrentElement();   // tab stops
        else if (r.isStartElement() && r.qualifiedName() == QLatin1String("w:t")) text += r.readElementText();
        else if (r.isStartElement() && r.qualifiedName() == QLatin1String("w:br")) text += QLatin1Char('\n');
        else if (r.isStartElement() && r.qualifiedName() == QLatin1String("w:tab")) text += QLatin1Char('\t');
        else if (r.isEndElement() && r.qualifiedName() == QLatin1String("w:p")) text += QLatin1Char('\n');
    }
    return text;
}

void ExpectValidPackage(const DocxDocument& doc)
{
    const auto& parts = doc.parts();
    ASSERT_TRUE(parts.contains("[Content_Types].xml"));
    ASSERT_TRUE(parts.contains("_rels/.rels"));
    QSet<QString> defaults, overrides;
    QXmlStreamReader types(parts.value("[Content_Types].xml"));
    while (!types.atEnd()) {
        types.readNext();
        if (!types.isStartElement()) continue;
        if (types.name() == QLatin1String("Default")) defaults << types.attributes().value("Extension").toString().toLower();
        if (types.name() == QLatin1String("Override")) overrides << types.attributes().value("PartName").toString();
    }
    ASSERT_FALSE(types.hasError());
    for (auto it = parts.cbegin(); it != parts.cend(); ++it) {
        const QString name = it.key();
        if (name.endsWith('/')) continue;
        if (name.endsWith(".xml") || name.endsWith(".rels")) {
            QXmlStreamReader x(it.value());
            while (!x.atEnd()) x.readNext();
            EXPECT_FALSE(x.hasError()) << name.toStdString() << ": " << x.errorString().toStdString();
        }
        if (name == "[Content_Types].xml") continue;
        const QString ext = name.section('.', -1).toLower();
        EXPECT_TRUE(defaults.contains(ext) || overrides.contains('/' + name)) << "no content type: " << name.toStdString();
    }
    EXPECT_TRUE(overrides.contains("/word/document.xml"));
    for (auto it = parts.cbegin(); it != parts.cend(); ++it) {
        if (!it.key().endsWith(".rels")) continue;
        const QString relsName = it.key();
        // word/_rels/document.xml.rels describes word/document.xml; targets are relative to word/.
        const QString folder = relsName.left(relsName.indexOf("_rels/"));
        const QString source = folder + relsName.mid(relsName.indexOf("_rels/") + 6).chopped(5);
        QSet<QString> ids;
        QXmlStreamReader x(it.value());
        while (!x.atEnd()) {
            x.readNext();
            if (!x.isStartElement() || x.name() != QLatin1String("Relationship")) continue;
            ids << x.attributes().value("Id").toString();
            if (x.attributes().value("TargetMode") == QLatin1String("External")) continue;
            const QString target = QDir::cleanPath(folder + x.attributes().value("Target").toString());
            EXPECT_TRUE(parts.contains(target)) << relsName.toStdString() << " -> missing " << target.toStdString();
        }
        if (parts.contains(source)) {
            static const QRegularExpression refs(QStringLiteral("r:(?:id|embed)=\"([^\"]+)\""));
            auto m = refs.globalMatch(QString::fromUtf8(parts.value(source)));
            while (m.hasNext()) {
                const QString id = m.next().captured(1);
                EXPECT_TRUE(ids.contains(id)) << source.toStdString() << " uses undeclared " << id.toStdString();
            }
        }
    }
}
namespace {
QString Run(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(ScaledMs(20000))) {
        p.kill();
        p.waitForFinished(2000);
        return {};
    }
    return QString::fromUtf8(p.readAllStandardOutput());
}
} // namespace

QString PdfText(const QString& path)
{
    return Run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
}

int PdfPageCount(const QString& path)
{
    const QString info = Run(QStringLiteral("pdfinfo"), {path});
    const auto m = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(info);
    return m.hasMatch() ? m.captured(1).toInt() : 0;
}

