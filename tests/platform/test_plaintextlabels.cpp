// Labels show their text as text once shown (the shared test main installs it, as the program does); a
// label the program sets to rich text keeps it.
#include "platform/widgets/plaintextlabels.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

TEST(PlainTextLabels, ALabelShowsMarkupAsWrittenUnlessSetToRichText)
{
    InstallPlainTextLabels();   // a second call changes nothing
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* typed = new QLabel(QStringLiteral("<b>Bold</b> table"), &window);
    auto* later = new QLabel(&window);
    auto* rich = new QLabel(QStringLiteral("<i>kept</i>"), &window);
    rich->setTextFormat(Qt::RichText);
    for (QLabel* l : {typed, later, rich}) layout->addWidget(l);
    window.show();
    later->setText(QStringLiteral("a < b & <u>c</u>"));
    EXPECT_EQ(typed->textFormat(), Qt::PlainText);
    EXPECT_EQ(later->textFormat(), Qt::PlainText);
    EXPECT_EQ(rich->textFormat(), Qt::RichText);
    EXPECT_GE(typed->sizeHint().width(), typed->fontMetrics().horizontalAdvance(typed->text()));
    EXPECT_GE(later->sizeHint().width(), later->fontMetrics().horizontalAdvance(later->text()));
}
