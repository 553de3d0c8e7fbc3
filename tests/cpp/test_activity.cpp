/*
 * Checks how activities turn into text and back, how they compare and how they hash. toText prints
 * through operator<<, and its output is fed back to the Activity constructor to close the loop.
 * The failure tests catch the exception themselves instead of using EXPECT_THROW because they also
 * compare what(), and a missing exception runs into ADD_FAILURE. An exception of another type
 * leaves the try block, so googletest still reports the test as failed.
 */
#include "activity.h"

#include <functional>
#include <gtest/gtest.h>
#include <sstream>
#include <stdexcept>
#include <string>
#include <unordered_set>
#include <vector>

using trova::Activity;
using trova::ActivityType;

namespace
{
std::string toText(Activity const &activity)
{
    std::ostringstream out;
    out << activity;
    return out.str();
}
}  // namespace

// Pins the numeric values and, at compile time, the four-byte size. The Hash test below depends on
// these values, so renumbering the types breaks both.
TEST(Activity, EnumeratorValues)
{
    static_assert(sizeof(ActivityType) == 4);
    EXPECT_EQ(static_cast<int>(ActivityType::DEPOT), 0);
    EXPECT_EQ(static_cast<int>(ActivityType::CLIENT), 1);
    EXPECT_EQ(static_cast<int>(ActivityType::PICKUP), 2);
    EXPECT_EQ(static_cast<int>(ActivityType::DELIVERY), 3);
}

// The part after the letter is read in the manner of std::stoul: blanks and a sign may precede the
// digits, and reading stops at the first character that is not a digit.
TEST(Activity, ParsesValidTexts)
{
    struct Case
    {
        std::string text;
        ActivityType type;
        std::size_t index;
    };

    std::vector<Case> const cases{
        {"D0", ActivityType::DEPOT, 0},
        {"C7", ActivityType::CLIENT, 7},
        {"L3", ActivityType::PICKUP, 3},
        {"U3", ActivityType::DELIVERY, 3},
        {"D12abc", ActivityType::DEPOT, 12},  // trailing text ignored
        {"C 5", ActivityType::CLIENT, 5},     // leading blank
        {"C\t+8", ActivityType::CLIENT, 8},   // blank and plus sign
        {"C-0", ActivityType::CLIENT, 0},     // minus zero is zero
        {"C007", ActivityType::CLIENT, 7},    // leading zeros
        {"U4294967295", ActivityType::DELIVERY, 4294967295u},  // largest
    };

    for (auto const &[text, type, index] : cases)
    {
        Activity const activity(text);
        EXPECT_EQ(activity.type, type) << text;
        EXPECT_EQ(activity.index, index) << text;
    }
}

TEST(Activity, RejectsBadTexts)
{
    // The letter has to be the first character and in upper case: the blank in " C1" is not
    // skipped, although a blank after the letter is.
    std::vector<std::string> const badType{"", "X1", "c1", "d0", " C1", "1"};
    for (auto const &text : badType)
    {
        try
        {
            Activity{text};
            ADD_FAILURE() << "no exception for '" << text << "'";
        }
        catch (std::invalid_argument const &e)
        {
            EXPECT_STREQ(e.what(), "Activity type not understood.") << text;
        }
    }

    // The letter is valid here and the number is what fails. The exception type is the same as
    // above, so only the message tells the two cases apart.
    std::vector<std::string> const noDigits{"C", "Cabc", "D ", "L-", "U+x"};
    for (auto const &text : noDigits)
    {
        try
        {
            Activity{text};
            ADD_FAILURE() << "no exception for '" << text << "'";
        }
        catch (std::invalid_argument const &e)
        {
            EXPECT_STREQ(e.what(), "stoul") << text;
        }
    }

    // Too large for 32 bits, including negatives that wrap around and values
    // that do not fit even in 64 bits.
    std::vector<std::string> const tooLarge{
        "C4294967296", "D-1", "L18446744073709551615", "U99999999999999999999"};
    // With a 64-bit unsigned long, std::stoul turns "-1" into 18446744073709551615 without an
    // error, so a separate check against the 32-bit limit has to refuse it. The last text
    // overflows std::stoul itself, yet type and message must be the same.
    for (auto const &text : tooLarge)
    {
        try
        {
            Activity{text};
            ADD_FAILURE() << "no exception for '" << text << "'";
        }
        catch (std::out_of_range const &e)
        {
            EXPECT_STREQ(e.what(), "stoul") << text;
        }
    }
}

TEST(Activity, PrintsLetterAndIndex)
{
    EXPECT_EQ(toText({ActivityType::CLIENT, 12}), "C12");
    EXPECT_EQ(toText({ActivityType::DEPOT, 0}), "D0");
    EXPECT_EQ(toText({ActivityType::PICKUP, 3}), "L3");
    EXPECT_EQ(toText({ActivityType::DELIVERY, 3}), "U3");
}

TEST(Activity, PrintingAndParsingAreInverse)
{
    for (auto const type : {ActivityType::DEPOT,
                            ActivityType::CLIENT,
                            ActivityType::PICKUP,
                            ActivityType::DELIVERY})
        for (std::size_t index : {0u, 7u, 4294967295u})
        {
            Activity const activity(type, index);
            EXPECT_EQ(Activity(toText(activity)), activity);
        }
}

TEST(Activity, PrintingUnknownTypeThrowsAndWritesNothing)
{
    // The value 4 is one past DELIVERY, the last enumerator.
    Activity const bad(static_cast<ActivityType>(4), 1);
    std::ostringstream out;
    try
    {
        out << bad;
        ADD_FAILURE() << "no exception";
    }
    catch (std::invalid_argument const &e)
    {
        EXPECT_STREQ(e.what(), "Activity type not understood.");
    }
    // The type has to be checked before the first character goes out, or part of the text would
    // stay in the stream.
    EXPECT_EQ(out.str(), "");
}

TEST(Activity, EqualityComparesTypeAndIndex)
{
    Activity const pickup(ActivityType::PICKUP, 3);
    EXPECT_EQ(pickup, Activity(ActivityType::PICKUP, 3));
    EXPECT_NE(pickup, Activity(ActivityType::DELIVERY, 3));
    EXPECT_NE(pickup, Activity(ActivityType::PICKUP, 4));
}

// The expected values are type * 2^20 + index: CLIENT 5 gives 1048576 + 5. The type part keeps a
// pickup and a delivery with the same index apart.
TEST(Activity, Hash)
{
    std::hash<Activity> const hash;
    EXPECT_EQ(hash({ActivityType::CLIENT, 5}), 1048581u);
    EXPECT_EQ(hash({ActivityType::DEPOT, 5}), 5u);
    EXPECT_EQ(hash({ActivityType::PICKUP, 3}), 2097155u);
    EXPECT_EQ(hash({ActivityType::DELIVERY, 3}), 3145731u);

    std::unordered_set<Activity> set{{ActivityType::PICKUP, 3},
                                     {ActivityType::DELIVERY, 3},
                                     {ActivityType::PICKUP, 3}};
    EXPECT_EQ(set.size(), 2u);
}
