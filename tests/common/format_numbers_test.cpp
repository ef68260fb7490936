// Tests run in the C locale: "," groups thousands and "." marks decimals.
#include "common/format_numbers.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "support/recording_messages.h"

namespace tandrel {
namespace {

// Rounding is half away from zero: 999.5 becomes 1000 and then "1,000", and -2.5 becomes "-3". A
// value such as -0.4 that rounds to zero prints "0" with no minus sign.
TEST(FormatCount, RoundsAndGroupsWithCommas) {
    const struct {
        double value;
        const char* want;
    } cases[] = {
        {0, "0"},
        {999, "999"},
        {1000, "1,000"},
        {1234567, "1,234,567"},
        {999.5, "1,000"},
        {2.5, "3"},
        {-2.5, "-3"},
        {-1234.4, "-1,234"},
        {-0.4, "0"},
        {1e15, "1,000,000,000,000,000"},
        {123456.49, "123,456"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.want, FormatCount(c.value)) << c.value;
}

TEST(FormatCountSigned, PlusForPositiveAndZero) {
    // Zero after rounding takes the plus sign, so -0.000001 also gives "+0".
    EXPECT_EQ("+0", FormatCountSigned(0));
    EXPECT_EQ("+0", FormatCountSigned(-0.000001));
    EXPECT_EQ("+1,500", FormatCountSigned(1500));
    EXPECT_EQ("-5", FormatCountSigned(-5));
    EXPECT_EQ("-1,234", FormatCountSigned(-1234));
}

// Rounding works on the shortest decimal form, not the binary double. 0.285 and 9.995 are stored
// slightly below those decimals, yet they round up to "0.29" and "10.00". A negative value that
// rounds to zero loses its minus: -0.0004 gives "0.000".
TEST(FormatGrouped, DecimalsRoundHalfAwayFromZeroOnTheShortestForm) {
    const struct {
        int decimals;
        double value;
        const char* want;
    } cases[] = {
        {2, 1234.5, "1,234.50"}, {0, 999999.5, "1,000,000"}, {2, 1.125, "1.13"},    {2, 0.285, "0.29"},
        {2, 9.995, "10.00"},     {2, 999.999, "1,000.00"},   {3, -0.0004, "0.000"}, {1, -1234.56, "-1,234.6"},
        {0, 0.5, "1"},           {2, 0.004, "0.00"},         {4, 1e-7, "0.0000"},   {2, 123, "123.00"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.want, FormatGrouped(c.decimals, c.value)) << c.value;
}

TEST(FormatFixed, NoGrouping) {
    EXPECT_EQ("1234.50", FormatFixed(2, 1234.5));
    EXPECT_EQ("1235", FormatFixed(0, 1234.5));
    // A nonzero rounded result keeps its sign: -0.06 to one decimal is "-0.1".
    EXPECT_EQ("-0.1", FormatFixed(1, -0.06));
    EXPECT_EQ("1000000.000", FormatFixed(3, 1e6));
}

TEST(FormatNumbers, NonFiniteValuesHaveAText) {
    // Non-finite values get fixed words whatever the decimals asked for.
    EXPECT_EQ("NAN", FormatCount(std::numeric_limits<double>::quiet_NaN()));
    EXPECT_EQ("INF", FormatGrouped(2, std::numeric_limits<double>::infinity()));
    EXPECT_EQ("-INF", FormatFixed(2, -std::numeric_limits<double>::infinity()));
}

// Counts below 1024 stay in plain bytes without grouping, as in "1000b". The unit is picked from
// the raw count before rounding: 1048575 is just under 1 MB, so it shows as "1,024.00KB". Negative
// counts stay in bytes. GB is the top unit: int64 max is 2^63 bytes, or 2^33 = 8,589,934,592 GB.
TEST(FormatBytes, UnitsByMagnitude) {
    const struct {
        std::int64_t bytes;
        const char* want;
    } cases[] = {
        {0, "0b"},
        {1023, "1023b"},
        {1024, "1.00KB"},
        {1536, "1.50KB"},
        {1048575, "1,024.00KB"},
        {1048576, "1.00MB"},
        {1073741823, "1,024.00MB"},
        {1073741824, "1.00GB"},
        {5LL << 40, "5,120.00GB"},
        {-5, "-5b"},
        {1000, "1000b"},
        {-5000000, "-5000000b"},
        {std::numeric_limits<std::int64_t>::max(), "8,589,934,592.00GB"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.want, FormatBytes(c.bytes)) << c.bytes;
}

// A change shows its amount in units either way, not a negative byte count.
TEST(FormatSignedBytes, SignBeforeTheAmount) {
    EXPECT_EQ("0b", FormatSignedBytes(0));
    EXPECT_EQ("+1.50KB", FormatSignedBytes(1536));
    EXPECT_EQ("-5.00MB", FormatSignedBytes(-5LL << 20));
    // The magnitude of int64 min, 2^63, exceeds int64 max, yet it still formats as a full GB
    // amount after the sign.
    EXPECT_EQ("-8,589,934,592.00GB", FormatSignedBytes(std::numeric_limits<std::int64_t>::min()));
}

TEST(FormatPercentChange, SignAndEmptyBase) {
    // The third argument is the base and the second the new value, so (150-100)/100 gives +50%.
    // Bases of 0 or 0.000001 count as empty and give "". A zero change prints "0%" without the
    // plus that FormatCountSigned uses.
    EXPECT_EQ("", FormatPercentChange(0, 150, 0));
    EXPECT_EQ("", FormatPercentChange(2, 150, 0.000001));
    EXPECT_EQ("+50%", FormatPercentChange(0, 150, 100));
    EXPECT_EQ("-50.0%", FormatPercentChange(1, 50, 100));
    EXPECT_EQ("0%", FormatPercentChange(0, 100, 100));
    // (20-1)/1 = 19, shown as 1,900.00%.
    EXPECT_EQ("+1,900.00%", FormatPercentChange(2, 20, 1));
}

TEST(SizeInUnitToBytes, UnitsIgnoringCase) {
    testing::RecordingMessages messages;
    EXPECT_EQ(7, SizeInUnitToBytes("bytes", 7));
    // Factors are 1024 per step (KB 2^10, MB 2^20, GB 2^30), whatever the letter case, and
    // negative sizes scale the same way.
    EXPECT_EQ(7 * 1024, SizeInUnitToBytes("KB", 7));
    EXPECT_EQ(7LL << 20, SizeInUnitToBytes("Mb", 7));
    EXPECT_EQ(7LL << 30, SizeInUnitToBytes("gb", 7));
    EXPECT_EQ(-(3LL << 30), SizeInUnitToBytes("GB", -3));
    EXPECT_TRUE(messages.shown.empty());
}

TEST(SizeInUnitToBytes, BeyondTheRangeSaturates) {
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
    // 2^40 GB is 2^70 bytes, past int64, so the result is clamped to max, or to min for the
    // negative amount.
    EXPECT_EQ(kMax, SizeInUnitToBytes("gb", 1LL << 40));
    EXPECT_EQ(kMin, SizeInUnitToBytes("gb", -(1LL << 40)));
    // (kMax/1000)*1024 overflows and saturates, while kMax/1024 KB fits exactly.
    EXPECT_EQ(kMax, SizeInUnitToBytes("kb", kMax / 1000));
    EXPECT_EQ((kMax / 1024) * 1024, SizeInUnitToBytes("kb", kMax / 1024));
}

TEST(SizeInUnitToBytes, UnknownUnitIsShownAndValueKept) {
    testing::RecordingMessages messages;
    // An unknown or empty unit returns the value unchanged and shows one message per call, hence
    // two messages.
    EXPECT_EQ(12, SizeInUnitToBytes("tb", 12));
    EXPECT_EQ(12, SizeInUnitToBytes("", 12));
    ASSERT_EQ(2u, messages.shown.size());
    EXPECT_EQ("Unknown size type", messages.shown[0]);
}

TEST(PadZero, PadsToWidth) {
    // Text already at or over the width is returned unchanged, and a negative width pads nothing.
    EXPECT_EQ("007", PadZero("7", 3));
    EXPECT_EQ("1234", PadZero("1234", 3));
    EXPECT_EQ("00", PadZero("", 2));
    EXPECT_EQ("5", PadZero("5", -1));
}

}  // namespace
}  // namespace tandrel
