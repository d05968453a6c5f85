// Every window the program registers passes the window check with the fonts an operator's machine may
// have: DejaVu alone, and beside it the Arial-metric fonts a desktop brings (Liberation Sans, Nimbus
// Sans, both). Each window is opened as the program opens it (in simulation), in each of its states and
// on every tab page; each font set runs in a process of its own (common/fontsets.h), and a set whose
// package is missing fails naming it. A rendering of each window goes to the rendering folder as
// "fonts_<set>_<window>.png".
#include "app/windowsweep.h"
#include "common/fontsets.h"
#include "common/privatefolders.h"
#include "common/windowcheck.h"

#include <QDir>
#include <QWidget>
#include <string>

namespace {

class WindowFontSets : public RegisteredWindowSweep, public ::testing::WithParamInterface<std::string> {};

TEST_P(WindowFontSets, EveryRegisteredWindowPassesTheWindowCheck)
{
    const QString set = QString::fromStdString(GetParam());
    if (!OnTestFontSet(set)) return;
    QStringList failures;
    int checked = 0;
    failures << OpenEach([&](const QString& name, QWidget* window) {
        ++checked;
        EachState(window, [&](const QString& state) {
            const QString which = name + (state.isEmpty() ? QString() : QStringLiteral(" (") + state + u')');
            for (const QString& p : OnEveryTabPage(window, [](QWidget* w) { return CheckWindow(w); }))
                failures << which + QStringLiteral(": ") + p;
            if (state.isEmpty())
                SaveWindowImage(window, QDir(RenderingFolder()).filePath(QStringLiteral("fonts_%1_%2.png").arg(set, name)));
        });
    });
    EXPECT_TRUE(failures.isEmpty()) << "with the font set " << set.toStdString() << ":\n" << failures.join(QLatin1Char('\n')).toStdString();
    EXPECT_GE(checked, 60);
}

INSTANTIATE_TEST_SUITE_P(FontSets, WindowFontSets, ::testing::Values("dejavu", "liberation", "urw", "both"),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

} // namespace
