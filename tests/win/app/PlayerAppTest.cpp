// The application object's lifetime: what it asks of the platform when it is made and gives
// back when it goes.
#include <gtest/gtest.h>

#include "app/PlayerApp.h"

namespace {

// Sets the thread's execution state and returns the one it replaces.
EXECUTION_STATE Exchange(EXECUTION_STATE state) { return SetThreadExecutionState(state); }

TEST(PlayerAppTest, KeepsTheDisplayOnForItsLifetime) {
    EXECUTION_STATE made = 0;
    {
        CPlayerApp app;
        made = Exchange(ES_CONTINUOUS | ES_DISPLAY_REQUIRED);
    }
    const EXECUTION_STATE released = Exchange(ES_CONTINUOUS);
    EXPECT_EQ(EXECUTION_STATE(ES_CONTINUOUS | ES_DISPLAY_REQUIRED), made);
    EXPECT_EQ(EXECUTION_STATE(ES_CONTINUOUS), released);
}

// The class name comes from the caller; the title from the string table of the module.
TEST(PlayerAppTest, TakesItsNamesFromTheModule) {
    CPlayerApp app;
    EXPECT_STREQ(L"", app.m_szTitle);
    app.InitApplication(GetModuleHandleA(nullptr), g_pszAppName);
    EXPECT_STREQ(L"Marvolet", app.m_szClassName);
    EXPECT_STREQ(L"Marvolet", app.m_szTitle);
    EXPECT_EQ(GetModuleHandleA(nullptr), app.m_hInstance);
}

}  // namespace
