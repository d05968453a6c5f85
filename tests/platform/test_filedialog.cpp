// Where the open and save dialogs open: the name a window hands over taken in its folder, a full path as
// it stands, and a pattern shown by the filter rather than typed into the name box.
#include "platform/events/filedialog.h"

#include <gtest/gtest.h>

TEST(FileDialog, OpensInTheFolderOfTheNameItIsGiven)
{
    struct Case {
        const char* initialDir;
        const char* defaultName;
        const char* start;
    };
    const Case cases[] = {
        // A window's "IEC_Test/*.160" beside its folder: the folder, not the two joined.
        {"/prog/IEC_Test", "/prog/IEC_Test/*.160", "/prog/IEC_Test"},
        {"/prog/IEC_Test", "/prog/IEC_Test/fw1.160", "/prog/IEC_Test/fw1.160"},
        {"/prog/IEC_Test", "fw1.160", "/prog/IEC_Test/fw1.160"},
        {"/prog/IEC_Test", "*.427", "/prog/IEC_Test"},
        {"/prog/IEC_Test", "", "/prog/IEC_Test"},
        {"", "/data/user.427", "/data/user.427"},
        {"", "/data/?.seq", "/data"},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        FileDialogRequest r;
        r.initialDir = QLatin1String(c.initialDir);
        r.defaultName = QLatin1String(c.defaultName);
        EXPECT_EQ(FileDialogStartPath(r), QLatin1String(c.start)) << c.initialDir << " + " << c.defaultName;
    }
}
