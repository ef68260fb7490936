#include "common/run_in_parts.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

namespace tandrel {
namespace {

using Range = std::pair<std::size_t, std::size_t>;

// The parts cover every item once, in order, for counts that do and do not
// divide evenly, and for lists too short to split.
TEST(RunInParts, PartsCoverTheListInOrder) {
    struct Case {
        std::size_t count, perPart;
    };
    const Case cases[] = {{0, 10}, {1, 10}, {7, 1}, {1000, 10}, {1001, 250}, {5, 0}, {100, SIZE_MAX}};
    for (const Case& c : cases) {
        const std::vector<Range> parts = RunInParts(c.count, c.perPart, [](std::size_t begin, std::size_t end) {
            return Range{begin, end};
        });
        ASSERT_EQ(parts.size(), PartCount(c.count, c.perPart)) << c.count;
        EXPECT_GE(parts.size(), 1u);
        EXPECT_LE(parts.size(), 4u);
        std::size_t next = 0;
        for (const Range& part : parts) {
            EXPECT_EQ(part.first, next) << c.count;
            EXPECT_LE(part.first, part.second) << c.count;
            // Near-equal sizes: no part more than one item longer than another.
            EXPECT_LE(part.second - part.first, c.count / parts.size() + 1) << c.count;
            next = part.second;
        }
        EXPECT_EQ(next, c.count);
    }
}

// Parts with no result touch each item exactly once; on a machine with more
// than one core a long list is worked on by more than one thread.
TEST(RunInParts, VoidPartsTouchEveryItemOnce) {
    std::vector<std::atomic<int>> touched(100000);
    std::vector<std::thread::id> threads(touched.size());
    RunInParts(touched.size(), 1000, [&](std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i) {
            ++touched[i];
            threads[i] = std::this_thread::get_id();
        }
    });
    for (const std::atomic<int>& t : touched) ASSERT_EQ(t.load(), 1);
    const bool severalThreads = threads.front() != threads.back();
    EXPECT_EQ(severalThreads, PartCount(touched.size(), 1000) > 1);
    EXPECT_EQ(threads.front(), std::this_thread::get_id());
}

// A part that throws, on the calling thread or on a thread of its own, does
// not end the program: the caller gets the error once every part finished.
TEST(RunInParts, AnErrorInAPartReachesTheCaller) {
    const std::size_t count = 4000;
    const std::size_t parts = PartCount(count, 1000);
    for (std::size_t failing : {std::size_t{0}, parts - 1}) {
        std::atomic<std::size_t> finished = 0;
        EXPECT_THROW(RunInParts(count, 1000,
                                [&](std::size_t begin, std::size_t) {
                                    ++finished;
                                    if (begin == count / parts * failing) throw std::runtime_error("part failed");
                                    return 0;
                                }),
                     std::runtime_error);
        EXPECT_EQ(finished.load(), parts);
    }
}

}  // namespace
}  // namespace tandrel
