#include "T3SetupCtrl/link/OSXUtil.h"

#include <gtest/gtest.h>

TEST(OSXUtil, HideAddsDockAndMenuBarRestoreClearsAll)
{
    OSXUtil::changeSetting(true);  // restore without an earlier hide: the default presentation
    EXPECT_EQ(OSXUtil::presentationOptions(), 0);
    OSXUtil::changeSetting(false);
    EXPECT_EQ(OSXUtil::presentationOptions(), 0x0A);
    OSXUtil::changeSetting(false);  // no counting of nested hides
    EXPECT_EQ(OSXUtil::presentationOptions(), 0x0A);
    OSXUtil::changeSetting(true);
    EXPECT_EQ(OSXUtil::presentationOptions(), 0);
    OSXUtil::changeSetting(true);
    EXPECT_EQ(OSXUtil::presentationOptions(), 0);
}
