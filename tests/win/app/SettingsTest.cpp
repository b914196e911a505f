/*
 * Checks how ReadSettingVariable turns an environment variable into a path, mostly at the limit of
 * a MAX_PATH buffer. Each case sets the variable for its own duration, fills the buffer with a
 * marker text and calls the function. It then compares the returned flag, the buffer and whether
 * the message about length was written. A refused value must leave the marker in place, and an
 * unset or empty one is refused without a message.
 */
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/Settings.h"
#include "tests/win/support/DebugCapture.h"
#include "tests/win/support/Utf8.h"

namespace {

constexpr wchar_t kVariable[] = L"MARVOLET_TEST_SETTING";

// kVariable set (or removed, for nullopt) for one scope, from UTF-8.
class Variable {
public:
    explicit Variable(const std::optional<std::string>& value) {
        // A null value removes the variable, and that call may fail when there is none to remove,
        // so its result counts only when a value was given. The wide string lives until the end of
        // the expression, long enough for the call.
        EXPECT_TRUE(SetEnvironmentVariableW(kVariable, value ? WideOf(*value).c_str() : nullptr) ||
                    !value);
    }
    ~Variable() { SetEnvironmentVariableW(kVariable, nullptr); }
    Variable(const Variable&) = delete;
    Variable& operator=(const Variable&) = delete;
};

TEST(SettingsTest, AVariableBecomesTheSettingOnlyWhenItFitsAPath) {
    // MAX_PATH is 260, which leaves 259 characters before the terminator. A folder of 3 + 255 =
    // 258 just has room for its backslash, and one letter more has not. A file gets none, so 3 +
    // 256 = 259 fits and 260 is refused.
    const std::string folder258 = "C:\\" + std::string(255, 'f');
    const std::string file259 = "C:\\" + std::string(256, 'w');
    // Characters, not bytes, count: 255 Hangul syllables are 765 bytes of UTF-8.
    std::string hangul255;
    for (int i = 0; i < 255; ++i)
        hangul255 += u8"사";
    const char* const kTooLong = "Setting MARVOLET_TEST_SETTING is longer than";
    const struct {
        const char* name;
        std::optional<std::string> value;
        bool folder;
        std::optional<std::string> expected;  // nullopt: refused, the setting left alone
        bool reported;
    } cases[] = {
        {"unset", std::nullopt, true, std::nullopt, false},
        {"empty", "", true, std::nullopt, false},
        {"folder gets its separator", "C:\\Marvolet\\Pictures", true, "C:\\Marvolet\\Pictures\\",
         false},
        {"folder keeps its separator", "C:\\Marvolet\\Pictures\\", true, "C:\\Marvolet\\Pictures\\",
         false},
        {"file taken as it is", "C:\\Marvolet\\abc.wav", false, "C:\\Marvolet\\abc.wav", false},
        {"longest folder given a separator", folder258, true, folder258 + "\\", false},
        {"folder with no room for its separator", folder258 + "g", true, std::nullopt, true},
        {"longest folder with its separator", folder258 + "\\", true, folder258 + "\\", false},
        {"longest file", file259, false, file259, false},
        {"file one too long", file259 + "x", false, std::nullopt, true},
        {"far too long", std::string(5000, 'z'), false, std::nullopt, true},
        // Any letters, as the environment keeps them.
        {"folder of any letters", u8"Z:\\Фото 사진 相片 📷", true, u8"Z:\\Фото 사진 相片 📷\\",
         false},
        {"file of any letters", u8"Z:\\звук 소리\\🎵.wav", false, u8"Z:\\звук 소리\\🎵.wav", false},
        {"longest folder of Hangul", "C:\\" + hangul255, true, "C:\\" + hangul255 + "\\", false},
        {"folder of Hangul with no room", "C:\\" + hangul255 + u8"사", true, std::nullopt, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Variable variable(c.value);
        wchar_t setting[MAX_PATH];
        // Gives the buffer a known content, so that a refusal can be told from a write.
        lstrcpynW(setting, L"untouched", MAX_PATH);
        DebugCapture capture;
        EXPECT_EQ(c.expected.has_value(), ReadSettingVariable(kVariable, c.folder, setting));
        EXPECT_EQ(c.expected.value_or("untouched"), Utf8Of(setting));
        EXPECT_EQ(c.reported, capture.Text().find(kTooLong) != std::string::npos) << capture.Text();
    }
}

}  // namespace
