// The lines of a file's bytes, one at a time: the lines splitting at every line feed gives, without the
// empty piece after a final one; a carriage return stays with its line unless dropped; the count ahead
// stops where it is asked to.
#include "platform/system/bytelines.h"

#include <QList>
#include <gtest/gtest.h>

TEST(ByteLines, LinesAsASplitGivesThemOneAtATime)
{
    const struct {
        QByteArray text;
        QList<QByteArray> lines;
    } cases[] = {
        {"", {}},
        {"\n", {""}},
        {"a", {"a"}},
        {"a\n", {"a"}},
        {"a\nb", {"a", "b"}},
        {"a\r\nb\r\n", {"a\r", "b\r"}},
        {"a\n\n", {"a", ""}},
        {"\n\nx", {"", "", "x"}},
        {"a\rb\n", {"a\rb"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        ByteLines in(c.text);
        EXPECT_EQ(in.Ahead(100), c.lines.size());
        QList<QByteArray> got;
        QByteArray line;
        while (in.Next(line)) got << QByteArray(line);
        EXPECT_EQ(got, c.lines);
        EXPECT_EQ(in.Taken(), c.lines.size());
        EXPECT_EQ(in.Ahead(100), 0);
        EXPECT_FALSE(in.Next(line));
    }
    EXPECT_EQ(ByteLines::WithoutCr("a\r"), QByteArray("a"));
    EXPECT_EQ(ByteLines::WithoutCr("a\r\r"), QByteArray("a\r"));
    EXPECT_EQ(ByteLines::WithoutCr("a"), QByteArray("a"));
    const QByteArray many(1000, '\n');
    ByteLines in(many);
    EXPECT_EQ(in.Ahead(3), 3);
    QByteArray line;
    ASSERT_TRUE(in.Next(line));
    EXPECT_EQ(in.Ahead(5000), 999);
}
