// Identification reply parsing and the model-name table.
#include "core/globals.h"
#include "io/busmonitor.h"
#include "io/exchange.h"
#include "link/idn.h"
#include "core/roundhalfeven.h"
#include "platform/events/msgbox.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

#include <set>

namespace {

struct IdnCase {
    const char* reply;
    int code;
    const char* modelField;
    const char* serial;      // gSerialNumber afterwards (preset to "OLD")
    const char* rev;         // gFirmwareRev afterwards (preset to "OLDREV")
    float revNum;            // gFirmwareRevNum afterwards (preset to 9.9)
    const char* idnModel;
    const char* series;
    const char* build;
    bool trappedBox;
};

const IdnCase kCases[] = {
    // The maker's own reply.
    {"KORVANTH,KQ45-3Ze,123,REV 4.40", 5, "KQ45-3Ze", "123", " 4.40", 4.4f, "KQ45-3Ze", "KQ", "REV 4.40", false},
    // A partner edition's name maps to the maker's code.
    {"Pellix,KLD5590-30-3ZE,SN 77,REV 1.20", 0, "KLD5590-30-3ZE", "SN77", " 1.20", 1.2f, "KLD5590-30-3ZE", "KQ",
     "REV 1.20", false},
    {"QUENTA,QDX-90-3-Z,9,V2.10", 3, "QDX-90-3-Z", "9", "2.10", 2.1f, "QDX-90-3-Z", "KQ", "V2.10", false},
    // Lower case with a blank inside the model field.
    {"KORVANTH,kq 45-3ze,55,REV A.4.07", 5, "kq45-3ze", "55", "4.07", 4.07f, "kq 45-3ze", "KQ", "REV A.4.07", false},
    // An unlisted model of the maker, and the same model from another maker.
    {"KORVANTH,KQ99-9,1,REV 4.40", ModelGeneric, "KQ99-9", "1", " 4.40", 4.4f, "KQ99-9", "KQ", "REV 4.40", false},
    {"OTHERCO,KQ99-9,1,REV 4.40", ModelUnknown, "KQ99-9", "1", " 4.40", 4.4f, "KQ99-9", "KQ", "REV 4.40", false},
    // Series: HVT wins over ZT, ZT over KQ; the test is case-sensitive.
    {"KORVANTH,HVT90-3,5,REV 4.40", 36, "HVT90-3", "5", " 4.40", 4.4f, "HVT90-3", "HVT", "REV 4.40", false},
    {"KORVANTH,ZT90-3Ze,5,REV 4.40", 19, "ZT90-3Ze", "5", " 4.40", 4.4f, "ZT90-3Ze", "ZT", "REV 4.40", false},
    {"KORVANTH,zt90-3ze,5,REV 4.40", 19, "zt90-3ze", "5", " 4.40", 4.4f, "zt90-3ze", "KQ", "REV 4.40", false},
    // Three fields: no firmware text (no number: taken as 4.4), the model still matches.
    {"KORVANTH,KQ15-1,42", 11, "KQ15-1", "42", "", 4.4f, "KQ15-1", "KQ", "", false},
    // The revision's leading number; a revision with no digits is taken as 4.4 (the new syntax).
    {"KORVANTH,KQ45-3Ze,123,REV 4.40B", 5, "KQ45-3Ze", "123", " 4.40B", 4.4f, "KQ45-3Ze", "KQ", "REV 4.40B", false},
    {"KORVANTH,KQ45-3Ze,123,REV X", 5, "KQ45-3Ze", "123", " X", 4.4f, "KQ45-3Ze", "KQ", "REV X", false},
    {"KORVANTH,KQ45-3Ze,123,REV 0.31", 5, "KQ45-3Ze", "123", " 0.31", 0.31f, "KQ45-3Ze", "KQ", "REV 0.31", false},
    // A trailing double quote is dropped before the cuts; more fields follow the revision.
    {"KORVANTH,KQ15-1ZE,8,REV 4.50\"", 12, "KQ15-1ZE", "8", " 4.50", 4.5f, "KQ15-1ZE", "KQ", "REV 4.50\"", false},
    {"KORVANTH,KQ30-1ZE,8,REV 4.40,VER 2", 23, "KQ30-1ZE", "8", " 4.40,VER 2", 4.4f, "KQ30-1ZE", "KQ", "REV 4.40",
     false},
    // Two fields only: cutting the model field fails (trapped), no match.
    {"KORVANTH,KQ45-3Ze", ModelUnknown, "", "OLD", "OLDREV", 0.0f, "KQ45-3Ze", "KQ", "", true},
    // Empty reply: globals keep their values, series KQ, no match.
    {"", ModelUnknown, "", "OLD", "OLDREV", 9.9f, "", "KQ", "", false},
    // An empty model field of the maker is no generic source.
    {"KORVANTH,,1,REV 4.40 KQ", ModelUnknown, "", "1", " 4.40 KQ", 4.4f, "", "KQ", "REV 4.40 KQ", false},
    // The exact comparison: "KQ15-1" is not "KQ15-1ZE" and an unlisted "ZE" variant is generic.
    {"KORVANTH,KQ15-1Z,1,REV 4.40", ModelGeneric, "KQ15-1Z", "1", " 4.40", 4.4f, "KQ15-1Z", "KQ", "REV 4.40", false},
};

void PrintTo(const IdnCase& c, std::ostream* os) { *os << '"' << c.reply << '"'; }

class IdnReplies : public ::testing::TestWithParam<IdnCase> {};

} // namespace

TEST_P(IdnReplies, SetsIdentityAndCode)
{
    const IdnCase& c = GetParam();
    gSerialNumber = QStringLiteral("OLD");
    gFirmwareRev = QStringLiteral("OLDREV");
    gFirmwareRevNum = 9.9f;
    ClearMsgBoxLog();
    BusMonitor::Instance().Reset();
    QString field = QStringLiteral("junk");
    const int code = InterpretIdnReply(QString::fromUtf8(c.reply), field);
    // A revision with no number is named once on the bus monitor; nothing else is.
    const bool noNumber = QString::fromUtf8(c.rev) != QLatin1String("OLDREV") && !QString::fromUtf8(c.rev).contains(QRegularExpression(QStringLiteral("^\\s*[0-9]")));
    const QStringList expectedNotes = noNumber ? QStringList{QStringLiteral("firmware revision \"%1\" holds no number: taken as 4.4").arg(QString::fromUtf8(c.rev))} : QStringList{};
    EXPECT_EQ(BusMonitor::Instance().Lines(), expectedNotes);
    gModelIndex = 0;   // a model whose syntax its firmware decides
    EXPECT_EQ(UsesNewSyntax(), c.revNum >= 4.0f);
    EXPECT_EQ(code, c.code);
    EXPECT_EQ(field, QString::fromUtf8(c.modelField));
    EXPECT_EQ(gSerialNumber, QString::fromUtf8(c.serial));
    EXPECT_EQ(gFirmwareRev, QString::fromUtf8(c.rev));
    EXPECT_FLOAT_EQ(gFirmwareRevNum, c.revNum);
    EXPECT_EQ(gIdnModel, QString::fromUtf8(c.idnModel));
    EXPECT_EQ(gSeries, QString::fromUtf8(c.series));
    EXPECT_EQ(gFirmwareBuild, QString::fromUtf8(c.build));
    ASSERT_EQ(MsgBoxLog().size(), c.trappedBox ? 1 : 0);
    if (c.trappedBox) {
        EXPECT_TRUE(MsgBoxLog()[0].prompt.startsWith(QStringLiteral("Trapped Error ")));
        EXPECT_EQ(MsgBoxLog()[0].style & 0x70, static_cast<int>(vbInformation));
    }
}

INSTANTIATE_TEST_SUITE_P(Table, IdnReplies, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return "Reply" + std::to_string(info.index); });

TEST(Idn, ModelNameTableIsConsistent)
{
    // Every name upper case and listed once; codes within 0..54 and never 17, 18 or 39.
    std::set<std::string> names;
    std::set<int> codes;
    for (int i = 0; i < ModelNameTableSize(); ++i) {
        const ModelNameEntry& e = ModelNameTableEntry(i);
        const QString name = QLatin1String(e.name);
        EXPECT_EQ(name, name.toUpper()) << e.name;
        EXPECT_TRUE(names.insert(e.name).second) << e.name;
        EXPECT_GE(e.code, 0);
        EXPECT_LE(e.code, 54);
        codes.insert(e.code);
    }
    EXPECT_EQ(codes.count(17) + codes.count(18) + codes.count(39), 0u);
    // Every other code from 0 to 54 is reachable.
    EXPECT_EQ(codes.size(), 52u);
    EXPECT_EQ(LookUpModelName(QStringLiteral("KQ15-1")), 11);
    EXPECT_EQ(LookUpModelName(QStringLiteral("KQ15-1ZE")), 12);
    EXPECT_EQ(LookUpModelName(QStringLiteral("HVT180-3")), 38);
    EXPECT_EQ(LookUpModelName(QStringLiteral("kq15-1")), ModelUnknown);
}

TEST(Idn, FieldHelpers)
{
    EXPECT_EQ(CountFields(QString()), 1);
    EXPECT_EQ(CountFields(QStringLiteral(",,")), 3);
    EXPECT_EQ(IdnField1(QStringLiteral("A")), QString());
    EXPECT_EQ(IdnField1(QStringLiteral("A, B ,C")), QStringLiteral(" B "));
    EXPECT_EQ(IdnField3(QStringLiteral("A,B,C")), QString());
    EXPECT_EQ(IdnField3(QStringLiteral("A,B,C,D,E")), QStringLiteral("D"));
    EXPECT_EQ(ParseIdnModel(QStringLiteral("NOCOMMA")), QString());
    // Fewer than two commas: nothing is set.
    gFirmwareRev = QStringLiteral("keep");
    EXPECT_EQ(ParseIdnSerialAndRev(QStringLiteral("A,B")), QString());
    EXPECT_EQ(gFirmwareRev, QStringLiteral("keep"));
}

TEST(RoundHalfEven, HalvesGoToTheEvenInteger)
{
    EXPECT_EQ(RoundHalfEven(2.5), 2);
    EXPECT_EQ(RoundHalfEven(3.5), 4);
    EXPECT_EQ(RoundHalfEven(-0.5), 0);
    EXPECT_EQ(RoundHalfEven(179.6), 180);
}
