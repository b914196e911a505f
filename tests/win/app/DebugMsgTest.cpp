/*
 * Checks what DebugMsg hands to the debugger: printf-style formatting, one message per call, and a
 * cut at 1023 characters. DebugCapture collects the messages while it is in scope, and the tests
 * compare the complete list, so a text split in two would fail as well.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/Auxiliary.h"
#include "tests/win/support/DebugCapture.h"

namespace {

TEST(DebugMsgTest, SendsTheFormattedTextAsOneMessage) {
    DebugCapture capture;
    DebugMsg("ERROR: CreateWindowEx() failed (Error %ld)\n", 1400L);
    DebugMsg("CoInitialize Failed!\r\n");
    EXPECT_EQ((std::vector<std::string>{"ERROR: CreateWindowEx() failed (Error 1400)\n",
                                        "CoInitialize Failed!\r\n"}),
              capture.Messages());
}

TEST(DebugMsgTest, ResultCodesPrintInLowerCaseHexWithoutLeadingZeros) {
    // The small value 0x1 shows that nothing is padded to eight digits, and 0x8007000E that the
    // letters come out in lower case.
    const struct {
        HRESULT hr;
        const char* text;
    } cases[] = {
        {E_FAIL, "FAILED(hr=0x80004005) in pMC->Run()\n"},
        {E_ABORT, "FAILED(hr=0x80004004) in pMC->Run()\n"},
        {static_cast<HRESULT>(0x1), "FAILED(hr=0x1) in pMC->Run()\n"},
        {static_cast<HRESULT>(0x8007000E), "FAILED(hr=0x8007000e) in pMC->Run()\n"},
    };
    for (const auto& c : cases) {
        DebugCapture capture;
        DebugMsg("FAILED(hr=0x%x) in pMC->Run()\n", c.hr);
        EXPECT_EQ(std::vector<std::string>{c.text}, capture.Messages());
    }
}

TEST(DebugMsgTest, CutsLongTextsTo1023Characters) {
    const std::string exact(1023, 'a');
    // 1504 characters, of which the first 1023 are all 'b'. Keeping the end instead of the start
    // would let "tail" show up.
    const std::string longer = std::string(1500, 'b') + "tail";
    DebugCapture capture;
    DebugMsg("%s", exact.c_str());
    DebugMsg("%s", longer.c_str());
    EXPECT_EQ((std::vector<std::string>{exact, longer.substr(0, 1023)}), capture.Messages());
}

}  // namespace
