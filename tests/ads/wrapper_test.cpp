// The publisher delegate wrapper: defaults, deprecated forms, demographics.
#include <ctime>

#include "AdsFakes.h"
#include "AdsTestSupport.h"
#include "platform/foundation/Log.h"

namespace {
// Implements only the two delegate methods the wrapper requires, so every other value comes from
// the wrapper's defaults.
class MinimalPublisher : public AdWispDelegate {
public:
    std::optional<std::string> publisherIdForAd(AdWispView*) override { return std::string("a1"); }
    uikit::UIViewController* currentViewControllerForAd(AdWispView*) override { return nullptr; }
};

// Overrides the old parameterless forms; lat and lon are public so the second test can move the
// location between calls.
class OldStylePublisher : public MinimalPublisher {
public:
    std::optional<uikit::UIColor> primaryTextColor() override { return uikit::UIColor::blackColor(); }
    std::optional<double> locationLatitude() override { return lat; }
    std::optional<double> locationLongitude() override { return lon; }
    std::optional<double> locationTimestamp() override { return 1000.5; }
    // tm_year counts from 1900 and tm_mon from 0, so this is 5 March 1980 at noon local time,
    // expected below as "19800305".
    std::optional<double> dateOfBirth() override {
        std::tm t{};
        t.tm_year = 80;
        t.tm_mon = 2;
        t.tm_mday = 5;
        t.tm_hour = 12;
        return static_cast<double>(std::mktime(&t));
    }
    std::optional<std::string> postalCode() override { return std::string("8000"); }
    double lat = 0.0005, lon = -0.0009;
};

// Colour channels are floats and are compared within 1e-6; alpha must match exactly.
bool same(uikit::UIColor a, uikit::UIColor b) {
    return std::abs(a.r - b.r) < 1e-6 && std::abs(a.g - b.g) < 1e-6 && std::abs(a.b - b.b) < 1e-6 && a.a == b.a;
}
}  // namespace

using AdWrapper = AdsTest;

TEST_F(AdWrapper, ARequiredOnlyPublisherGetsTheDefaults) {
    MinimalPublisher publisher;
    auto w = ns::makeRef<AdWispDelegateWrapper>(&publisher, nullptr);
    EXPECT_TRUE(same(w->adBackgroundColor(), uikit::UIColor::colorWithRed(0.443f, 0.514f, 0.631f, 1)));
    EXPECT_TRUE(same(w->primaryTextColor(), uikit::UIColor::whiteColor()));
    EXPECT_TRUE(same(w->secondaryTextColor(), uikit::UIColor::whiteColor()));
    EXPECT_TRUE(w->userDemographicInfo().empty());
    EXPECT_EQ(w->adserverEndpoint(), adURL("/ad_source.php"));
    EXPECT_EQ(w->publisherId(), "a1");

    // With the delegate cleared, the two callbacks still run, queries answer empty values, and the
    // missing required method is logged.
    ns::LogCapture log;
    w->setDelegate(nullptr);
    w->didReceiveAd();
    w->applicationWillTerminate();
    EXPECT_EQ(w->publisherId(), "");
    EXPECT_EQ(w->currentViewController(), nullptr);
    EXPECT_TRUE(w->testDevices().empty());
    EXPECT_TRUE(log.contains("Must implement required method -publisherIdForAd:"));
}

TEST_F(AdWrapper, OldColourFormsLogEachTimeAndDemographicsFollowTheRules) {
    OldStylePublisher publisher;
    auto w = ns::makeRef<AdWispDelegateWrapper>(&publisher, nullptr);
    ns::LogCapture log;
    EXPECT_TRUE(same(w->secondaryTextColor(), uikit::UIColor::blackColor()));
    EXPECT_TRUE(same(w->primaryTextColor(), uikit::UIColor::blackColor()));
    // Both calls count: secondaryTextColor also came back black, so it too read the old
    // primaryTextColor and logged the message, giving two lines.
    int lines = 0;
    for (const auto& line : log.lines())
        lines += line ==
                 "<AdWisp> The delegate method primaryTextColor has been replaced by "
                 "primaryTextColorForAd:(AdWispView *)adView.  Please update your code.";
    EXPECT_EQ(lines, 2);

    auto info = w->userDemographicInfo();
    using Pairs = std::vector<std::pair<std::string, std::string>>;
    // At latitude 0.0005 and longitude -0.0009 the point lies near (0, 0), so no coordinate pair
    // appears; only the postal code and then the birth date do.
    EXPECT_EQ(info, (Pairs{{"d[pc]", "8000"}, {"d[dob]", "19800305"}})) << "no coordinate near (0, 0)";
    // The new coordinates make the two location pairs lead the list, each number printed with six
    // decimals: 47.6 gives "47.600000" and the timestamp 1000.5 gives "1000.500000".
    publisher.lat = 47.6;
    publisher.lon = 8.5;
    info = w->userDemographicInfo();
    ASSERT_GE(info.size(), 2u);
    EXPECT_EQ(info[0], (std::pair<std::string, std::string>{"d[coord]", "47.600000,8.500000"}));
    EXPECT_EQ(info[1], (std::pair<std::string, std::string>{"d[coord_timestamp]", "1000.500000"}));
    // A NaN latitude yields no location string at all.
    publisher.lat = std::nan("");
    EXPECT_FALSE(w->locationString().has_value());
}
