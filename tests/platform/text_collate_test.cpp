#include "platform/text_collate.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace tandrel::platform {
namespace {

struct OrderCase {
    const char* a;
    const char* b;
    int expected;
};

TEST(CollateCompare, IgnoresCaseButNotAccents) {
    const OrderCase cases[] = {
        {"a", "A", 0},
        {"Readme.TXT", "readme.txt", 0},
        {"straße", "STRASSE", 1},  // ß is a secondary (accent-like) difference, not equal
        {"e", "é", -1},            // accents are secondary differences
        {"é", "f", -1},            // ...but less than a letter difference
        {"apple", "Banana", -1},   // case never decides before the letters do
        {"", "a", -1},
        {"abc", "abc", 0},
    };
    for (const OrderCase& c : cases) {
        EXPECT_EQ(CollateCompare(c.a, c.b), c.expected) << c.a << " vs " << c.b;
        EXPECT_EQ(CollateCompare(c.b, c.a), -c.expected) << c.b << " vs " << c.a;
    }
}

TEST(CollateSortKey, KeysOrderAsTheComparison) {
    // Every pair: the byte order of the keys is the comparison's order.
    const char* texts[] = {"a",    "A",         "Readme.TXT", "readme.txt", "straße", "STRASSE", "e",        "é",
                           "f",    "apple",     "Banana",     "",           "abc",    "ab",      "abc d",    "abc_d",
                           "日本", "Übersicht", "zz",         "a\xff",      "10",     "9",       "naïve.txt"};
    for (const char* a : texts) {
        for (const char* b : texts) {
            const int byKeys = CollateSortKey(a).compare(CollateSortKey(b));
            const int expected = CollateCompare(a, b);
            EXPECT_EQ(byKeys < 0 ? -1 : (byKeys > 0 ? 1 : 0), expected) << a << " vs " << b;
        }
    }
    // A key ends in its only zero byte, so keys can be put one after another.
    const std::string key = CollateSortKey("Readme.TXT");
    ASSERT_FALSE(key.empty());
    EXPECT_EQ(key.find('\0'), key.size() - 1);
}

// Runs f on a thread of its own with LC_ALL set to locale: the collators
// are made per thread from the environment.
template <typename F>
void InCollationLocale(const char* locale, F f) {
    const char* previous = std::getenv("LC_ALL");
    const std::string saved = previous ? previous : "";
    setenv("LC_ALL", locale, 1);
    std::thread(f).join();
    if (previous) {
        setenv("LC_ALL", saved.c_str(), 1);
    } else {
        unsetenv("LC_ALL");
    }
}

std::string PrimaryKey(std::string_view text) {
    std::string key;
    EXPECT_TRUE(AppendCollatePrimaryKey(key, text)) << text;
    return key;
}

int SignOf(int value) { return value < 0 ? -1 : (value > 0 ? 1 : 0); }

// Pieces that interact in collation: case and accents, combining marks
// (also at the start of a name), contractions of cs/sv/da/es, expansions,
// ignorables, ligatures, kana contexts, Thai prevowels, Hangul jamo,
// implicit weights, digits, punctuation, ill-formed UTF-8, and '/'.
const char* const kPieces[] = {"a", "A",  "b",  "z",  "é",      "e\u0301", "\u0301", "\u0308", "\u0338",
                               "c", "h",  "ch", "Ch", "ll",     "ñ",       "å",      "aa",     "ö",
                               "ø", "æ",  "ß",  "ss", "\u200B", "\u00AD",  "\uFB01", "日",     "本",
                               "1", "10", "9",  " ",  "-",      "_",       ".",      "\xff",   "\xe2\x82",
                               "ｱ", "ー", "ゝ", "カ", "ไ",      "ก",       "\u1100", "\u1161", "\u11A8",
                               "Ω", "ω",  "Ж",  "/",  "/",      "/",       "\uFFFE", "\uFFFF", "\U0001F600"};

std::string RandomText(std::mt19937& random) {
    std::string text;
    const int pieces = static_cast<int>(random() % 7);
    for (int i = 0; i < pieces; ++i) text += kPieces[random() % std::size(kPieces)];
    return text;
}

// Primary keys decide wherever they differ, in the comparison's direction,
// and never differ for texts the comparison finds equal; the key of a text
// cut after any '/' is the keys of the two parts put together.
TEST(CollatePrimaryKey, OrdersAsTheComparisonAndJoinsAtSlashes) {
    const char* locales[] = {"",
                             "cs_CZ.UTF-8",
                             "sv_SE.UTF-8",
                             "da_DK.UTF-8",
                             "es_ES.UTF-8",
                             "de_DE.UTF-8",
                             "fr_CA.UTF-8",
                             "ja_JP.UTF-8",
                             "th_TH.UTF-8",
                             "ko_KR.UTF-8",
                             "vi_VN.UTF-8",
                             "ru_RU.UTF-8"};
    for (const char* locale : locales) {
        InCollationLocale(locale, [locale] {
            if (!HasCollatePrimaryKeys()) {
                std::string unused;
                EXPECT_FALSE(AppendCollatePrimaryKey(unused, "a"));
                return;
            }
            std::mt19937 random(7);
            for (int i = 0; i < 3000; ++i) {
                const std::string a = RandomText(random), b = RandomText(random);
                const std::string ka = PrimaryKey(a), kb = PrimaryKey(b);
                EXPECT_EQ(ka.find('\0'), std::string::npos);
                const int byKeys = SignOf(ka.compare(kb));
                const int expected = CollateCompare(a, b);
                EXPECT_TRUE(byKeys == 0 || byKeys == expected) << locale << ": " << a << " vs " << b;
                EXPECT_TRUE(expected != 0 || byKeys == 0) << locale << ": " << a << " vs " << b;
                for (std::size_t slash = a.find('/'); slash != std::string::npos; slash = a.find('/', slash + 1)) {
                    EXPECT_EQ(PrimaryKey(a.substr(0, slash + 1)) + PrimaryKey(a.substr(slash + 1)), ka)
                        << locale << ": " << a;
                }
            }
        });
    }
    // The root order has them: the fast path is the usual one.
    InCollationLocale("", [] { EXPECT_TRUE(HasCollatePrimaryKeys()); });
}

TEST(CollateCompareLogical, OrdersDigitRunsByValue) {
    const OrderCase cases[] = {
        {"file2", "file10", -1},
        {"File2", "file2", 0},
        {"v1.9", "v1.10", -1},
        {"a100b", "a99b", 1},
    };
    for (const OrderCase& c : cases) {
        EXPECT_EQ(CollateCompareLogical(c.a, c.b), c.expected) << c.a << " vs " << c.b;
    }
    // The plain comparison compares digits as characters.
    EXPECT_EQ(CollateCompare("file2", "file10"), 1);
}

TEST(CaseMapping, MapsUnicodeAndKeepsInvalidBytes) {
    EXPECT_EQ(LowerCase("ÄÖÜ Straße ABC"), "äöü straße abc");
    EXPECT_EQ(UpperCase("äöü abc"), "ÄÖÜ ABC");
    // Simple mapping: ß has no single upper-case code point, so it stays.
    EXPECT_EQ(UpperCase("ß"), "ß");
    const std::string invalid =
        "A\xff"
        "B\xc3"
        "C\xe2\x82";
    EXPECT_EQ(LowerCase(invalid),
              "a\xff"
              "b\xc3"
              "c\xe2\x82");
    EXPECT_EQ(UpperCase("x\x80y"), "X\x80Y");
}

// The folded form hashes what SameTextIgnoreCase compares: equal bytes
// exactly for the pairs it calls the same.
TEST(SameTextIgnoreCase, FoldsCaseOnlyAsTheFoldedFormDoes) {
    struct Case {
        const char* a;
        const char* b;
        bool same;
    };
    const Case cases[] = {
        {"ÄBC.txt", "äbc.TXT", true},
        {"ΣΊΣΥΦΟΣ", "σίσυφοσ", true},
        {"abc", "abd", false},
        {"abc", "abcd", false},
        {"e", "é", false},
        // A letter outside ASCII may fold to an ASCII one, after an ASCII run.
        {"/path/\u212Aelvin", "/PATH/kELVIN", true},
        {"/path/k", "/path/\u212A", true},
        {"/path/\u212Aa", "/path/kb", false},
        // Invalid bytes must match exactly, not as "some invalid sequence".
        {"A\xff", "a\xff", true},
        {"a\xff", "a\xfe", false},
        {"\xc3" "A", "\xc3" "a", true},
        {"\xc3\xff", "\xc3", false},
        // Texts that first differ inside a code point's bytes ("é" C3 A9 against
        // "É" C3 89, "А" D0 90 against "а" D0 B0) still fold whole code points.
        {"/same/caf\u00e9/x", "/same/caf\u00c9/X", true},
        {"/same/\u2126", "/same/\u03c9", true},
        {"/same/\u00e9", "/same/\u00e8", false},
        {"/same/\u0410\u0411", "/same/\u0430\u0431", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SameTextIgnoreCase(c.a, c.b), c.same) << c.a << " / " << c.b;
        std::string foldedA, foldedB;
        AppendCaseFolded(foldedA, c.a);
        AppendCaseFolded(foldedB, c.b);
        EXPECT_EQ(foldedA == foldedB, c.same) << c.a << " / " << c.b;
    }
}

TEST(LocaleSeparators, CLocaleFallsBackToDefaults) {
    // The tests run in the "C" locale, which has no thousands separator.
    const LocaleSeparators& s = GetLocaleSeparators();
    EXPECT_EQ(s.thousands, ",");
    EXPECT_EQ(s.decimal, ".");
    EXPECT_EQ(s.list, ",");
}

}  // namespace
}  // namespace tandrel::platform
