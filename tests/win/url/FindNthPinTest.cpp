// FindNthPin against fake filters: which pin the n-th of a direction is, and what comes back
// (and what is kept) when there is none.
#include <gtest/gtest.h>

#include <vector>

#include "app/PlayerApp.h"
#include "tests/win/app/PinFakes.h"

namespace {

using pin_fakes::FakeFilter;
using pin_fakes::FakePin;

// Answers the direction query with a failure after writing a direction anyway: a failed
// query must never count as a match, whatever it left behind.
class FailingDirectionPin : public FakePin {
public:
    explicit FailingDirectionPin(PIN_DIRECTION left) : FakePin(left) {}
    HRESULT STDMETHODCALLTYPE QueryDirection(PIN_DIRECTION* pPinDir) override {
        *pPinDir = PINDIR_OUTPUT;
        return E_FAIL;
    }
};

// A filter over pins that the test owns; each fake's last Release must return 0, so a pin
// that FindNthPin kept shows.
class Pins {
public:
    explicit Pins(std::vector<FakePin*> pins, HRESULT enumResult = S_OK)
        : m_pins(std::move(pins)), m_filter(new FakeFilter(m_pins, enumResult)) {}
    ~Pins() {
        EXPECT_EQ(0u, m_filter->Release());
        for (FakePin* pin : m_pins)
            EXPECT_EQ(0u, pin->Release());
    }
    Pins(const Pins&) = delete;
    Pins& operator=(const Pins&) = delete;
    IBaseFilter* Filter() const { return m_filter; }
    IPin* Pin(size_t i) const { return m_pins.at(i); }

private:
    std::vector<FakePin*> m_pins;
    FakeFilter* m_filter;
};

TEST(FindNthPin, CountsPinsOfTheAskedDirectionOnly) {
    CPlayerApp app;
    Pins pins({new FakePin(PINDIR_INPUT), new FakePin(PINDIR_OUTPUT), new FakePin(PINDIR_INPUT),
               new FakePin(PINDIR_OUTPUT)});
    const struct {
        PIN_DIRECTION direction;
        int n;
        int expected;  // index of the pin, or -1 for none
    } cases[] = {
        {PINDIR_INPUT, 0, 0},   {PINDIR_INPUT, 1, 2},  {PINDIR_INPUT, 2, -1},
        {PINDIR_OUTPUT, 0, 1},  {PINDIR_OUTPUT, 1, 3}, {PINDIR_OUTPUT, 2, -1},
        {PINDIR_OUTPUT, 9, -1},
    };
    for (const auto& c : cases) {
        IPin* pin = reinterpret_cast<IPin*>(&app);  // anything but null
        const HRESULT hr = app.FindNthPin(pins.Filter(), c.direction, c.n, &pin);
        if (c.expected < 0) {
            EXPECT_EQ(hr, E_FAIL) << c.direction << " " << c.n;
            EXPECT_EQ(pin, nullptr);
            continue;
        }
        EXPECT_EQ(hr, S_OK) << c.direction << " " << c.n;
        EXPECT_EQ(pin, pins.Pin(c.expected)) << c.direction << " " << c.n;
        if (pin)
            pin->Release();
    }
}

TEST(FindNthPin, FindsNothingWhereThereIsNothingToFind) {
    CPlayerApp app;
    IPin* pin = reinterpret_cast<IPin*>(&app);
    EXPECT_EQ(app.FindNthPin(nullptr, PINDIR_OUTPUT, 0, &pin), E_POINTER) << "no filter";
    EXPECT_EQ(pin, nullptr);
    {
        Pins inputOnly({new FakePin(PINDIR_INPUT)});
        EXPECT_EQ(app.FindNthPin(inputOnly.Filter(), PINDIR_OUTPUT, 0, &pin), E_FAIL)
            << "direction mismatch";
        EXPECT_EQ(pin, nullptr);
        EXPECT_EQ(app.FindNthPin(inputOnly.Filter(), PINDIR_INPUT, 0, nullptr), E_POINTER);
    }
    {
        Pins none({}, E_OUTOFMEMORY);
        pin = reinterpret_cast<IPin*>(&app);
        EXPECT_EQ(app.FindNthPin(none.Filter(), PINDIR_INPUT, 0, &pin), E_OUTOFMEMORY)
            << "the enumeration's failure";
        EXPECT_EQ(pin, nullptr);
    }
    {
        // The failing query is passed over: output pin 0 is the one after it.
        Pins failing({new FailingDirectionPin(PINDIR_OUTPUT), new FakePin(PINDIR_OUTPUT)});
        ASSERT_EQ(app.FindNthPin(failing.Filter(), PINDIR_OUTPUT, 0, &pin), S_OK);
        EXPECT_EQ(pin, failing.Pin(1));
        pin->Release();
        EXPECT_EQ(app.FindNthPin(failing.Filter(), PINDIR_OUTPUT, 1, &pin), E_FAIL);
        EXPECT_EQ(pin, nullptr);
    }
}

}  // namespace
