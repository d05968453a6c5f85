#include "common/fontsets.h"

#include "common/testutil.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QSaveFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <algorithm>
#include <memory>

namespace {

const char kSetVariable[] = "KQZT_TEST_FONT_SET";
const char kRootVariable[] = "KQZT_FONT_ROOT";

const TestFontSet kDejaVu{QStringLiteral("dejavu"), {QStringLiteral("fonts-dejavu-core")}, {QStringLiteral("/usr/share/fonts/truetype/dejavu")}};
const TestFontSet kLiberation{QStringLiteral("liberation"), {QStringLiteral("fonts-liberation2")}, {QStringLiteral("/usr/share/fonts/truetype/liberation2")}};
// Each face in three forms, in as many folders, as the package installs them.
const TestFontSet kUrw{QStringLiteral("urw"),
                       {QStringLiteral("fonts-urw-base35"), QStringLiteral("fonts-urw-base35"), QStringLiteral("fonts-urw-base35")},
                       {QStringLiteral("/usr/share/fonts/opentype/urw-base35"), QStringLiteral("/usr/share/fonts/type1/urw-base35"),
                        QStringLiteral("/usr/share/fonts/X11/Type1")}};

TestFontSet Joined(const QString& name, const std::vector<TestFontSet>& parts)
{
    TestFontSet set{name, {}, {}};
    for (const TestFontSet& p : parts) {
        set.packages << p.packages;
        set.folders << p.folders;
    }
    return set;
}

// The matching rules a package adds (in /etc/fonts/conf.d), by the package's font folder.
QString RulesOf(const QString& folder) { return folder.endsWith(QLatin1String("opentype/urw-base35")) ? QStringLiteral("*urw*.conf") : QString(); }

// The office suite's symbol font, which it brings itself: in every set where it is there.
const QString kOfficeFonts = QStringLiteral("/usr/share/fonts/truetype/libreoffice");

QString Root() { return qEnvironmentVariable(kRootVariable); }

// `path` from the root where it holds it, else from the system.
QString Rooted(const QString& path)
{
    const QString root = Root();
    if (!root.isEmpty() && QFileInfo::exists(root + path)) return root + path;
    return path;
}

bool HoldsFonts(const QString& folder)
{
    return !QDir(folder).entryList({QStringLiteral("*.ttf"), QStringLiteral("*.otf"), QStringLiteral("*.t1"), QStringLiteral("*.pfb")}, QDir::Files).isEmpty();
}

const TestFontSet* FindSet(const QString& name)
{
    for (const TestFontSet& s : TestFontSets())
        if (s.name == name) return &s;
    return nullptr;
}

QString SetName()
{
    const QString name = qEnvironmentVariable(kSetVariable);
    return name.isEmpty() ? TestFontSets().front().name : name;
}

QString Escaped(const QString& text) { return text.toHtmlEscaped(); }

// The configuration of set `s`: its folders, a cache of the build's own, the system's matching rules and,
// from the root, those of the set's unpacked packages.
QString ConfigurationOf(const TestFontSet& s)
{
    QString xml = QStringLiteral("<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">\n<fontconfig>\n");
    for (const QString& f : s.folders) xml += QStringLiteral("  <dir>%1</dir>\n").arg(Escaped(Rooted(f)));
    xml += QStringLiteral("  <dir>%1</dir>\n").arg(Escaped(kOfficeFonts));
    xml += QStringLiteral("  <cachedir>%1</cachedir>\n").arg(Escaped(QStringLiteral(KQZT_FONT_CACHE_DIR)));
    xml += QStringLiteral("  <include ignore_missing=\"yes\">/etc/fonts/conf.d</include>\n");
    const QString root = Root();
    if (!root.isEmpty()) {
        const QDir rules(root + QStringLiteral("/etc/fonts/conf.d"));
        for (const QString& f : s.folders) {
            if (RulesOf(f).isEmpty()) continue;
            for (const QFileInfo& rule : rules.entryInfoList({RulesOf(f)}, QDir::Files | QDir::System, QDir::Name)) {
                // An unpacked package's links name the rules where the package installs them.
                const QString file = rule.isSymLink() ? Rooted(rule.symLinkTarget()) : rule.filePath();
                xml += QStringLiteral("  <include ignore_missing=\"yes\">%1</include>\n").arg(Escaped(file));
            }
        }
    }
    return xml + QStringLiteral("</fontconfig>\n");
}

std::unique_ptr<QTemporaryDir>& ConfigurationFolder()
{
    static std::unique_ptr<QTemporaryDir> folder;
    return folder;
}

} // namespace

const std::vector<TestFontSet>& TestFontSets()
{
    static const std::vector<TestFontSet> sets{kDejaVu, Joined(QStringLiteral("liberation"), {kDejaVu, kLiberation}),
                                               Joined(QStringLiteral("urw"), {kDejaVu, kUrw}),
                                               Joined(QStringLiteral("both"), {kDejaVu, kLiberation, kUrw})};
    return sets;
}

QString CurrentTestFontSet() { return SetName(); }

QString MissingForTestFontSet(const QString& name)
{
    const TestFontSet* set = FindSet(name);
    if (!set) return QStringLiteral("There is no font set \"%1\" (%2 names one of dejavu, liberation, urw, both).").arg(name, QLatin1String(kSetVariable));
    QStringList missing;
    for (int i = 0; i < set->folders.size(); ++i) {
        const QString folder = Rooted(set->folders[i]);
        const QString package = set->packages.value(i);
        const bool named = std::any_of(missing.cbegin(), missing.cend(), [&](const QString& m) { return m.startsWith(package + u' '); });
        if (!HoldsFonts(folder) && !named) missing << QStringLiteral("%1 (no fonts in %2)").arg(package, folder);
    }
    if (missing.isEmpty()) return {};
    return QStringLiteral("The font set \"%1\" needs the package %2: install it (scripts/deps does), or unpack it with "
                          "`dpkg -x <package>.deb <folder>` into the folder %3 names.")
        .arg(name, missing.join(QStringLiteral(", ")), QLatin1String(kRootVariable));
}

QString UseTestFontSet()
{
    const QString name = SetName();
    if (const QString missing = MissingForTestFontSet(name); !missing.isEmpty()) return missing;
    ConfigurationFolder() = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/kqzt-fonts-XXXXXX"));
    if (!ConfigurationFolder()->isValid()) return QStringLiteral("No folder for the font configuration: ") + ConfigurationFolder()->errorString();
    const QString file = ConfigurationFolder()->filePath(name + QStringLiteral(".conf"));
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly) || out.write(ConfigurationOf(*FindSet(name)).toUtf8()) < 0 || !out.commit())
        return QStringLiteral("The font configuration %1 could not be written.").arg(file);
    qputenv("FONTCONFIG_FILE", QFile::encodeName(file));
    return {};
}

bool OnTestFontSet(const QString& name)
{
    if (CurrentTestFontSet() == name) return true;
    if (const QString missing = MissingForTestFontSet(name); !missing.isEmpty()) {
        ADD_FAILURE() << missing.toStdString();
        return false;
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QLatin1String(kSetVariable), name);
    RunThisTestAgain(env, QStringLiteral("on the font set ") + name, 240000);
    return false;
}
