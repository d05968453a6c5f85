// The program draws in its own font family whatever fonts the machine has beside it. On each font set
// the suite names, the font matcher alone gives the set's font for "Arial" (so the set is the one in
// effect), while the families the forms name are drawn in DejaVu, and so is every window's font.
#include "common/fontsets.h"
#include "platform/system/programfonts.h"

#include <QApplication>
#include <QFont>
#include <QFontInfo>
#include <gtest/gtest.h>
#include <ostream>
#include <string>

namespace {

struct FontSetCase {
    const char* set;
    const char* arial;   // what the matcher alone gives for "Arial" there
};

void PrintTo(const FontSetCase& c, std::ostream* os) { *os << c.set; }

class ProgramFontsOnEachSet : public ::testing::TestWithParam<FontSetCase> {};

// The family a font is drawn in, without the foundry the toolkit adds where two give one family.
std::string Drawn(const QFont& font) { return QFontInfo(font).family().section(QStringLiteral(" ["), 0, 0).toStdString(); }
std::string Drawn(const QString& family) { return Drawn(QFont(family)); }

TEST_P(ProgramFontsOnEachSet, TheFormsFamiliesAreDrawnInTheProgramsOwn)
{
    if (!OnTestFontSet(QLatin1String(GetParam().set))) return;
    EXPECT_EQ(Drawn(QStringLiteral("Arial")), GetParam().arial);
    for (const char* sans : {"Arial", "MS Sans Serif", "Helvetica", ""})
        EXPECT_EQ(Drawn(ProgramFontFamily(QLatin1String(sans))), "DejaVu Sans") << sans;
    EXPECT_EQ(Drawn(ProgramFontFamily(QStringLiteral("Courier New"))), "DejaVu Sans Mono");
    EXPECT_EQ(Drawn(QApplication::font()), "DejaVu Sans");
    // A family of its own the program does not name again.
    EXPECT_EQ(ProgramFontFamily(QStringLiteral("DejaVu Serif")), QStringLiteral("DejaVu Serif"));
}

INSTANTIATE_TEST_SUITE_P(FontSets, ProgramFontsOnEachSet,
                         ::testing::Values(FontSetCase{"dejavu", "DejaVu Sans"}, FontSetCase{"liberation", "Liberation Sans"},
                                           FontSetCase{"urw", "Nimbus Sans"}, FontSetCase{"both", "Liberation Sans"}),
                         [](const ::testing::TestParamInfo<FontSetCase>& info) { return std::string(info.param.set); });

} // namespace
