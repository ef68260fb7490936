/*
 * Pins the ordering and equality rules of the comparison helpers. These are locale text order with
 * case as a tie-break, digit runs compared by value, and a path order that keeps a folder ahead of
 * its contents. Also covered are descending comparators and the tolerances for matching file
 * times, floats and date-times. Results are mostly reduced through Sign, so only the sign of a
 * comparator's answer is checked.
 */
#include "common/compare.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

namespace tandrel {
namespace {

// Collapses any comparator result to -1, 0 or 1, so ComparePaths may return any magnitude; for
// example Sign(-7) is -1.
int Sign(int v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }

TEST(CompareTextLocale, FollowsTheLocaleAndIsZeroOnlyForTheSameBytes) {
    EXPECT_EQ(-1, CompareTextLocale("apple", "Banana"));  // byte order would put "B" first
    EXPECT_EQ(1, CompareTextLocale("b", "A"));
    EXPECT_EQ(-1, CompareTextLocale("", "a"));
    EXPECT_EQ(0, CompareTextLocale("abc", "abc"));
    // Case decides only between names the locale calls equal: two names.
    EXPECT_EQ(-1, CompareTextLocale("ABC", "abc"));
    EXPECT_EQ(1, CompareTextLocale("abc", "ABC"));
    // The letters differ at the third place, so c before d decides (-1) even though uppercase
    // would lose to nothing here; case only breaks exact letter ties.
    EXPECT_EQ(-1, CompareTextLocale("abc", "ABD"));
}

TEST(CompareLogical, DigitRunsByValue) {
    EXPECT_EQ(-1, CompareLogical("file2", "file10"));
    EXPECT_EQ(1, CompareLogical("file10", "File9"));
    // Unlike CompareTextLocale, case is ignored entirely here and gives 0.
    EXPECT_EQ(0, CompareLogical("File2", "file2"));
}

TEST(ComparePaths, FolderBeforeItsContents) {
    // Each path sorts before the next one.
    const std::vector<std::string> ordered = {"/", "/a", "/a/b", "/a/b/c", "/a/z", "/a-b", "/ab", "/B/a", "/b"};
    // All 81 ordered pairs of the nine paths are checked, including each path against itself, so
    // the order must be consistent in both directions. "/a/z" before "/a-b" shows the separator
    // ranks ahead of '-', unlike plain byte order.
    for (std::size_t i = 0; i < ordered.size(); ++i) {
        for (std::size_t j = 0; j < ordered.size(); ++j) {
            const int want = i < j ? -1 : (i > j ? 1 : 0);
            EXPECT_EQ(want, Sign(ComparePaths(ordered[i], ordered[j]))) << ordered[i] << " vs " << ordered[j];
        }
    }
}

TEST(ComparePaths, EqualOnlyForTheSamePath) {
    struct Case {
        const char* a;
        const char* b;
        int want;
    };
    // The last case is decided at the first piece, where "a" sorts after "A", before the shorter
    // depth of the left path matters. In the blank case, the piece " b " is a different name from
    // "b" and sorts first.
    const Case cases[] = {
        {"/a/", "/a", 0},  // a trailing separator names the same folder
        {"", "", 0},
        {"/Data/Photos", "/Data/Photos", 0},
        // Names differing only in case or in blanks are other folders, next
        // to each other in the order.
        {"/Data/Photos", "/data/photos", -1},
        {"/data/photos", "/Data/Photos", 1},
        {"/Data/z", "/data/a", -1},  // decided at the first piece, as a walk lists them
        {"/a/ b /c", "/a/b/c", -1},
        {"/a/b", "/A/b/c", 1},
    };
    for (const Case& c : cases) EXPECT_EQ(c.want, Sign(ComparePaths(c.a, c.b))) << c.a << " vs " << c.b;
}

TEST(DescendingComparators, LargerFirst) {
    EXPECT_EQ(1, CompareInt64Desc(1, 2));
    EXPECT_EQ(-1, CompareInt64Desc(2, 1));
    EXPECT_EQ(0, CompareInt64Desc(5, 5));
    // The extreme pair shows the result comes from comparison, not from a difference that would
    // overflow int64.
    EXPECT_EQ(1, CompareInt64Desc(std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max()));
    EXPECT_EQ(1, CompareSingleDesc(1.0f, 1.5f));
    EXPECT_EQ(-1, CompareSingleDesc(1.5f, 1.0f));
    EXPECT_EQ(0, CompareSingleDesc(2.0f, 2.0f));
    EXPECT_EQ(1, CompareDoubleDesc(-3.0, 0.0));
    EXPECT_EQ(-1, CompareDoubleDesc(0.0, -3.0));
    EXPECT_EQ(0, CompareDoubleDesc(0.25, 0.25));

    std::vector<std::int64_t> sizes = {3, 10, 1, 7};
    // Using "Desc < 0" as the less-than of std::sort puts larger values first.
    std::sort(sizes.begin(), sizes.end(), [](auto a, auto b) { return CompareInt64Desc(a, b) < 0; });
    EXPECT_EQ((std::vector<std::int64_t>{10, 7, 3, 1}), sizes);
}

TEST(SameFileTime, TwoSecondsOrADaylightSavingHour) {
    // TDateTime counts days, so one second is 1/86400 of a unit.
    const double second = 1.0 / 86400;
    const TDateTime base = 41451.5;
    const struct {
        double seconds;
        bool same;
    } cases[] = {
        {0, true},      {1.9, true},  {2.1, false},   {10, false},     {3597, false},
        {3598.5, true}, {3600, true}, {3601.5, true}, {3602.5, false}, {7200, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.same, SameFileTime(base, base + c.seconds * second)) << c.seconds;
        // Both argument orders are checked, so a one-hour offset matches in either direction.
        // Matches lie within 2 seconds of 0 or of 3600 (3598.5 and 3601.5 pass, while 3597 and
        // 3602.5 fail).
        EXPECT_EQ(c.same, SameFileTime(base + c.seconds * second, base)) << c.seconds;
    }
}

TEST(SameValues, Tolerances) {
    // Both helpers accept a difference of 0.000009 and reject 0.00002. For SameDateTime that unit
    // is a day, so 0.000009 is about 0.78 seconds.
    EXPECT_TRUE(SameFloat(0.000009));
    EXPECT_TRUE(SameFloat(-0.000009));
    EXPECT_FALSE(SameFloat(0.00002));
    EXPECT_TRUE(SameDateTime(41451.5, 41451.500009));
    EXPECT_FALSE(SameDateTime(41451.5, 41451.50002));
}

TEST(SecondsBetween, SignedAndAbsolute) {
    const TDateTime a = 41451.5, b = a - 90.0 / 86400;
    // b is 90 seconds before a, so SecondsBetween is first minus second: +90 for (a, b).
    EXPECT_NEAR(90.0f, SecondsBetween(a, b), 0.01f);
    EXPECT_NEAR(-90.0f, SecondsBetween(b, a), 0.01f);
    EXPECT_NEAR(90.0f, AbsSecondsBetween(b, a), 0.01f);
}

}  // namespace
}  // namespace tandrel
