/*
 * Tests the duplicate finder. A scan gathers files at or above a minimum size into
 * TDuplicateFinder, FindDuplicates puts files of equal content into groups numbered from 1001, and
 * each pair it compares is recorded in a TCompareCache. Walk recomputes the groups, group keys and
 * cache pairs by reading every file, and ExpectMatchesWalk checks the finder against it, also
 * under a forced colliding hash and two lockstep limits. Other tests cover TDuplicateList records
 * and keys, hard links and a symlinked root, the saved file list and results files, the group
 * filter, deletion bookkeeping, and saves cut short by failing writes.
 */
#include "compare/duplicate_finder.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "common/text_file.h"
#include "platform/file_system.h"
#include "scan/filtered_scan.h"
#include "scan/scan_thread_x.h"
#include "support/temp_dir.h"
#include "common/paths.h"
#include "support/interrupted_write.h"

namespace tandrel {
namespace {

using testing::ReadBytes;
using testing::TempDir;

// One constant for every input makes all hashes collide, so only the finder's other checks can
// keep different files apart.
std::uint64_t CollidingHash(const void*, std::size_t, std::uint64_t) { return 42; }

class DuplicateFinderTest : public ::testing::Test {
protected:
    // The hash and lockstep hooks are reset after each test so that a collision or limit forced by
    // one test does not reach the next; -1 is the value the tests use to restore the limit.
    void TearDown() override {
        test_hooks::SetDuplicateHash(nullptr);
        test_hooks::SetDuplicateLockstepLimit(-1);
    }

    // Collects the tree below dir with the finder's default floor.
    void Collect(const std::string& root, TDuplicateFinder& into) {
        // UnitFsMinSize set to kDuplicateMinSize leaves out files below the finder's floor, such
        // as the 1023-byte files in the first test.
        TScan scan(model);
        scan.paths = root;
        scan.flagRecursive = true;
        scan.SetInclusions("*.*", "");
        scan.UnitFsMinSize = kDuplicateMinSize;
        scan.Scan();
        // Calling Collect again hands a fresh listing to the finder; the cache test relies on this
        // to see a changed file time.
        into.TakeScanResult(scan.tempFilesAr);
    }
    void Collect(const std::string& root) { Collect(root, finder); }

    // Maps each file name to its group id, with 0 for no group. A later entry with the same name
    // overwrites an earlier one, so names must be unique in a test.
    std::map<std::string, int> GroupsByName() const {
        std::map<std::string, int> groups;
        for (const auto& entry : finder.Entries) groups[std::string(entry.FileName())] = entry.DuplicateGroupId;
        return groups;
    }

    TempDir dir;
    ScanModel model;
    TCompareCache cache{dir.Path("cache/identical.ini"), dir.Path("cache/loose.ini")};
    // Members are built in declaration order, and cache uses dir.Path, so dir must come before
    // cache and cache before finder.
    TDuplicateFinder finder{model, cache};
};

// The fill pattern repeats every 13 bytes from fill, so files of one size and fill are equal.
// flipAt toggles the low bit of one byte: Bytes(3000, 'a', 2999) equals Bytes(3000, 'a') except in
// its last byte.
std::string Bytes(std::size_t size, char fill, std::size_t flipAt = std::string::npos) {
    std::string bytes(size, fill);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(fill + (i * 7) % 13);
    if (flipAt != std::string::npos) bytes[flipAt] = static_cast<char>(bytes[flipAt] ^ 1);
    return bytes;
}

// The plain walk: every unprocessed file of a size compared with every later
// one, by content read here; gives the groups, the keys and the cache pairs.
struct Reference {
    // Maps each grouped entry position to the id the walk expects.
    std::map<int, int> group;  // position -> group id
    // key maps each visited position to the group key it must carry, empty for a file with no
    // same-size partner; same and different hold compared pairs, the earlier file in index order
    // first.
    std::map<int, std::string> key;
    std::set<std::pair<int, int>> same, different;
};

// The index list keeps files of one size next to each other. For each unprocessed non-empty file,
// the walk reads its content and compares it with each later unprocessed file, stopping at the
// first file of another size.
Reference Walk(const TDuplicateFinder& finder) {
    Reference ref;
    const std::vector<int>& index = finder.duplicateFilesLVItems.Items();
    std::vector<bool> processed(finder.Entries.size(), false);
    std::vector<bool> grouped(finder.Entries.size(), false);
    // next is pre-incremented, so ids go 1001, 1002 and so on, the numbers the finder gives.
    int next = 1000;
    for (std::size_t i = 0; i < index.size(); ++i) {
        const TFileEntryDuplicates& a = finder.Entry(index[i]);
        // Processed files already belong to a group and zero-size files are skipped, so neither
        // starts a round of comparisons.
        if (processed[static_cast<std::size_t>(index[i])] || a.Size == 0) continue;
        // A file whose size class has no unprocessed partner keeps this empty key; a partner found
        // below overwrites it.
        ref.key[index[i]] = "";
        const std::string contentA = ReadBytes(a.FullFileName());
        for (std::size_t j = i + 1; j < index.size() && finder.Entry(index[j]).Size == a.Size; ++j) {
            if (processed[static_cast<std::size_t>(index[j])]) continue;
            // Both files of any compared pair get the earlier file's key, whether their contents
            // turn out equal or not.
            ref.key[index[i]] = ref.key[index[j]] = DuplicateGroupKey(a);
            // An unequal pair is recorded and the loop goes on, so the earlier file is still
            // compared with the later ones.
            if (ReadBytes(finder.Entry(index[j]).FullFileName()) != contentA) {
                ref.different.insert({index[i], index[j]});
                continue;
            }
            ref.same.insert({index[i], index[j]});
            // Both files of an equal pair are marked processed, so the later file never starts a
            // round of its own and is never paired again.
            processed[static_cast<std::size_t>(index[i])] = processed[static_cast<std::size_t>(index[j])] = true;
            // The first equal partner gives the earlier file a new id; later equal partners reuse
            // it.
            if (!grouped[static_cast<std::size_t>(index[i])]) {
                grouped[static_cast<std::size_t>(index[i])] = true;
                ref.group[index[i]] = ++next;
            }
            ref.group[index[j]] = ref.group[index[i]];
        }
    }
    return ref;
}

void ExpectMatchesWalk(TDuplicateFinder& finder, TCompareCache& cache) {
    const Reference ref = Walk(finder);
    // Every entry is checked: its group id against the walk (0 for none), its Checksum only where
    // the walk visited it, and Processed, which must be set exactly for grouped files.
    for (std::size_t p = 0; p < finder.Entries.size(); ++p) {
        const TFileEntryDuplicates& e = finder.Entries[p];
        const int position = static_cast<int>(p);
        const int want = ref.group.count(position) ? ref.group.at(position) : 0;
        EXPECT_EQ(e.DuplicateGroupId, want) << e.FullFileName();
        if (ref.key.count(position)) {
            EXPECT_EQ(e.Checksum(), ref.key.at(position)) << e.FullFileName();
        }
        EXPECT_EQ(e.Processed, want != 0) << e.FullFileName();
    }
    // Equal counts, together with the lookups below finding every walk pair, mean the cache holds
    // exactly the pairs the walk compared.
    EXPECT_EQ(cache.IdenticalCount(), static_cast<int>(ref.same.size()));
    EXPECT_EQ(cache.DifferentCount(), static_cast<int>(ref.different.size()));
    auto path = [&](int p) { return finder.Entry(p).FullFileName(); };
    // Equal pairs are looked up in reverse order, which also checks that a stored pair answers in
    // either order.
    for (const auto& [a, b] : ref.same) EXPECT_EQ(cache.Lookup(path(b), path(a)), FC_IDENTICAL);
    for (const auto& [a, b] : ref.different) EXPECT_EQ(cache.Lookup(path(a), path(b)), FC_LOOSE_COPY);
}

TEST_F(DuplicateFinderTest, SmallSizeClassesGiveTheWalksGroupsKeysAndCache) {
    // a1..a3 equal, a4 the same size with other bytes; W = X and Y = Z.
    const std::string a = Bytes(3000, 'a');
    dir.WriteFile("t/1/a1", a);
    dir.WriteFile("t/2/a2", a);
    dir.WriteFile("t/3/a3", a);
    dir.WriteFile("t/3/a4", Bytes(3000, 'a', 2999));
    dir.WriteFile("t/w", Bytes(2000, 'w'));
    dir.WriteFile("t/x", Bytes(2000, 'w'));
    dir.WriteFile("t/y", Bytes(2000, 'y'));
    dir.WriteFile("t/z", Bytes(2000, 'y'));
    dir.WriteFile("t/small", std::string(1023, 's'));
    dir.WriteFile("t/small2", std::string(1023, 's'));
    Collect(dir.Path("t"));
    ASSERT_EQ(finder.Entries.size(), 8u) << "1023-byte files are below the floor";
    ASSERT_TRUE(finder.FindDuplicates());
    const auto groups = GroupsByName();
    // Ids follow the index order: the 3000-byte group comes first, then w with x, then y with z.
    EXPECT_EQ(groups.at("a1"), 1001);
    EXPECT_EQ(groups.at("a2"), 1001);
    EXPECT_EQ(groups.at("a3"), 1001);
    EXPECT_EQ(groups.at("a4"), 0);
    EXPECT_EQ(groups.at("w"), 1002);
    EXPECT_EQ(groups.at("x"), 1002);
    EXPECT_EQ(groups.at("y"), 1003);
    EXPECT_EQ(groups.at("z"), 1003);
    // a4 was compared with a1 only: one different pair in its size.
    ExpectMatchesWalk(finder, cache);
    // The key is the size right-aligned with thousands separators, then the full path of the
    // group's first file, here 3,000 and t/1/a1.
    EXPECT_EQ(finder.Entry(finder.duplicateFilesLVItems[0]).Checksum(), "           3,000 " + dir.Path("t/1/a1"));

    const TDuplicateRows rows = finder.GroupFilter({});
    // Seven grouped files make 3 x 3000 + 4 x 2000 = 17000 bytes, shown as 16.60KB. One copy of
    // each group makes 3000 + 2000 + 2000 = 7000 bytes, shown as 6.84KB.
    EXPECT_EQ(rows.groups, 3);
    EXPECT_EQ(rows.files, 7);
    EXPECT_EQ(rows.Summary(), "Files: 7 ( 16.60KB ) , Unique files: 3 ( 6.84KB ) ");
    // The rows start with a separator before the first group, so the first real entry is rows[1].
    EXPECT_EQ(rows.rows.front(), kGroupSeparatorRow);
}

TEST_F(DuplicateFinderTest, RandomTreesMatchThePlainWalk) {
    // Six seeds give six reproducible trees, and SCOPED_TRACE names the seed of any failure.
    for (unsigned seed = 1; seed <= 6; ++seed) {
        SCOPED_TRACE(seed);
        TempDir tree;
        // Each seed gets its own empty cache, so the pair counts check only this search.
        TCompareCache fresh{tree.Path("c/i.ini"), tree.Path("c/l.ini")};
        TDuplicateFinder search{model, fresh};
        std::mt19937 rng(seed);
        // Few sizes and few contents, so classes mix; some files differ in
        // the first, a middle or the last byte, some past the first block.
        const std::size_t sizes[] = {1024, 1500, 70000, 140001};
        // 70000 and 140001 bytes exceed one 64 KiB block, and 140001 exceeds two, so the flipped
        // middle or last byte can lie past the first block.
        for (int f = 0; f < 40; ++f) {
            const std::size_t size = sizes[rng() % 4];
            std::string bytes = Bytes(size, static_cast<char>('a' + rng() % 3));
            // Remainders 3 and 4 leave the bytes unchanged, so about two in five files keep the
            // plain pattern and equal files are likely.
            switch (rng() % 5) {
                case 0:
                    bytes[0] ^= 1;
                    break;
                case 1:
                    bytes[size / 2] ^= 1;
                    break;
                case 2:
                    bytes[size - 1] ^= 1;
                    break;
                default:
                    break;
            }
            tree.WriteFile("d" + std::to_string(rng() % 4) + "/f" + std::to_string(f), bytes);
        }
        TScan scan(model);
        scan.paths = tree.path();
        scan.flagRecursive = true;
        scan.UnitFsMinSize = 1024;
        scan.Scan();
        // scan.tempFilesAr is handed again to each forced finder below, so all three searches see
        // the same files.
        search.TakeScanResult(scan.tempFilesAr);
        ASSERT_TRUE(search.FindDuplicates());
        ExpectMatchesWalk(search, fresh);
        // Every hash collides, with files compared side by side or hashed to
        // the end and confirmed: still only equal files are grouped.
        for (int lockstep : {-1, 0}) {
            SCOPED_TRACE(lockstep);
            // Each lockstep limit gets its own cache files, so no verdict from an earlier search
            // can answer this one.
            TCompareCache colliding{tree.Path("c" + std::to_string(lockstep) + "/i.ini"),
                                    tree.Path("c" + std::to_string(lockstep) + "/l.ini")};
            TDuplicateFinder forced{model, colliding};
            forced.TakeScanResult(scan.tempFilesAr);
            // The hooks are set only around FindDuplicates, so ExpectMatchesWalk and the next seed
            // run with the normal hash and limit.
            test_hooks::SetDuplicateHash(&CollidingHash);
            test_hooks::SetDuplicateLockstepLimit(lockstep);
            ASSERT_TRUE(forced.FindDuplicates());
            test_hooks::SetDuplicateHash(nullptr);
            test_hooks::SetDuplicateLockstepLimit(-1);
            ExpectMatchesWalk(forced, colliding);
        }
    }
}

TEST_F(DuplicateFinderTest, EqualFirstBlockAndCollidingHashesAreNeverGrouped) {
    // Equal in the first 64 KiB, different at the end; three of them so the
    // rest is hashed, and every hash made equal.
    const std::size_t size = 200000;
    // 200000 bytes spans more than three 64 KiB blocks: q differs at its last byte and r at byte
    // 100000, both past the first block.
    dir.WriteFile("t/p", Bytes(size, 'p'));
    dir.WriteFile("t/q", Bytes(size, 'p', size - 1));
    dir.WriteFile("t/r", Bytes(size, 'p', size / 2));
    // The colliding hash stays set for both lockstep runs; TearDown resets it.
    test_hooks::SetDuplicateHash(&CollidingHash);
    Collect(dir.Path("t"));
    for (int lockstep : {-1, 0}) {
        test_hooks::SetDuplicateLockstepLimit(lockstep);
        TCompareCache fresh{dir.Path("c" + std::to_string(lockstep) + "/i.ini"),
                            dir.Path("c" + std::to_string(lockstep) + "/l.ini")};
        TDuplicateFinder search{model, fresh};
        // The search finder gets an empty scan result, is cleared, and is then filled by hand with
        // the collected files; FillIndexList rebuilds its index over them.
        search.TakeScanResult({});
        search.Entries.clear();
        for (const auto& entry : finder.Entries)
            search.Entries.Add(entry.FileName(), entry.Path(), entry.Size, entry.DateM);
        search.FillIndexList();
        ASSERT_TRUE(search.FindDuplicates());
        for (const auto& entry : search.Entries) EXPECT_EQ(entry.DuplicateGroupId, 0) << entry.FileName();
        // Three files of one size give three pairs, p-q, p-r and q-r, and all must be stored as
        // different.
        EXPECT_EQ(fresh.DifferentCount(), 3);
        EXPECT_EQ(fresh.IdenticalCount(), 0);
    }
}

TEST_F(DuplicateFinderTest, RepeatedSearchIsAnsweredFromTheCacheUntilAFileChanges) {
    dir.WriteFile("t/a", Bytes(5000, 'a'));
    dir.WriteFile("t/b", Bytes(5000, 'a'));
    dir.WriteFile("t/c", Bytes(5000, 'a', 10));
    dir.WriteFile("t/d", Bytes(4000, 'd'));
    dir.WriteFile("t/e", Bytes(4000, 'd'));
    Collect(dir.Path("t"));
    ASSERT_TRUE(finder.FindDuplicates());
    // The first search reads all five files from disk, and the empty cache answers nothing.
    EXPECT_EQ(finder.Counters.fromDisk, 5);
    EXPECT_EQ(finder.Counters.fromCache, 0);
    const auto first = GroupsByName();

    ASSERT_TRUE(finder.FindDuplicates());
    EXPECT_EQ(finder.Counters.fromDisk, 0);
    EXPECT_EQ(finder.Counters.fromCache, 3);  // a-b, a-c, d-e
    EXPECT_EQ(GroupsByName(), first);

    // A new time on c, seen by the next listing: its pairs are unknown, so
    // its size is read again.
    ASSERT_TRUE(platform::SetLastWriteTime(dir.Path("t/c"), platform::FileTimeFromUnix(1000000000, 0)));
    Collect(dir.Path("t"));
    ASSERT_TRUE(finder.FindDuplicates());
    // Only the 4000-byte pair d-e is answered from the cache; the whole 5000-byte class, three
    // files, is read again.
    EXPECT_EQ(finder.Counters.fromDisk, 3);
    EXPECT_EQ(finder.Counters.fromCache, 1);
    EXPECT_EQ(GroupsByName(), first);
}

TEST_F(DuplicateFinderTest, VanishedAndUnreadableFilesAreNeverGrouped) {
    dir.WriteFile("t/a", Bytes(5000, 'a'));
    dir.WriteFile("t/b", Bytes(5000, 'a'));
    dir.WriteFile("t/c", Bytes(5000, 'a'));
    Collect(dir.Path("t"));
    // a becomes unreadable and c is deleted after listing, so no pair can be confirmed and the
    // cache stays empty.
    platform::test_hooks::DenyAccessBelow(dir.Path("t/a"));
    ASSERT_TRUE(platform::DeleteFile(dir.Path("t/c")));
    ASSERT_TRUE(finder.FindDuplicates());
    // TearDown resets only the hash and lockstep hooks, so the access denial is cleared here.
    platform::test_hooks::DenyAccessBelow("");
    const auto groups = GroupsByName();
    EXPECT_EQ(groups.at("a"), 0);
    EXPECT_EQ(groups.at("b"), 0);
    EXPECT_EQ(groups.at("c"), 0);
    EXPECT_EQ(cache.IdenticalCount() + cache.DifferentCount(), 0);
}

TEST_F(DuplicateFinderTest, NamesOfOneFileAreOneCopy) {
    // a and its hard link b, with a separate copy c; d and its hard link e
    // only; every name of t reached again through the linked root alias.
    const std::string a = dir.WriteFile("t/a", Bytes(3000, 'a'));
    // b is a hard link, a second name of a's file.
    ASSERT_EQ(link(a.c_str(), dir.Path("t/b").c_str()), 0);
    const std::string c = dir.WriteFile("u/c", Bytes(3000, 'a'));
    const std::string d = dir.WriteFile("t/d", Bytes(4000, 'd'));
    ASSERT_EQ(link(d.c_str(), dir.Path("t/e").c_str()), 0);
    // alias points at t, so every name in t is listed a second time under alias/.
    ASSERT_EQ(symlink(dir.Path("t").c_str(), dir.Path("alias").c_str()), 0);
    ASSERT_EQ(symlink(c.c_str(), dir.Path("u/link to c").c_str()), 0);
    // The roots are joined with ';' into one specification, which also names the saved list and
    // results files.
    const std::string spec = dir.Path("t") + ";" + dir.Path("u") + ";" + dir.Path("alias");
    // d and e are absent: they are two names of one 4000-byte file and form no group.
    const std::set<std::string> names{a, dir.Path("t/b"), c, dir.Path("alias/a"), dir.Path("alias/b")};

    Collect(spec);
    ASSERT_TRUE(finder.SaveFileList(spec));
    ASSERT_TRUE(finder.FindDuplicates());
    ASSERT_TRUE(finder.SaveResults(spec));
    // Only a and c were read; the cache knows the one pair of two files.
    EXPECT_EQ(finder.Counters.fromDisk, 2);
    EXPECT_EQ(cache.IdenticalCount(), 1);
    EXPECT_EQ(cache.DifferentCount(), 0);

    // However the list was made, the counts are of files on disk.
    TDuplicateFinder fromFileList{model, cache}, fromResults{model, cache};
    ASSERT_TRUE(fromFileList.LoadFileList(spec));
    ASSERT_TRUE(fromFileList.FindDuplicates());
    // fromResults is never searched; its groups come straight from the saved results file.
    ASSERT_TRUE(fromResults.LoadResults(spec));
    for (TDuplicateFinder* search : {&finder, &fromFileList, &fromResults}) {
        const TDuplicateRows rows = search->GroupFilter({});
        std::set<std::string> shown;
        for (int row : rows.rows)
            if (row != kGroupSeparatorRow) shown.insert(search->Entry(row).FullFileName());
        EXPECT_EQ(shown, names);  // every name is listed; the link to c is none
        EXPECT_EQ(rows.groups, 1);
        EXPECT_EQ(rows.files, 2);
        // The sizes count files, not names: a's file and c give 2 x 3000 = 6000, and one copy of
        // the group is 3000.
        EXPECT_EQ(rows.totalSize, 6000);
        EXPECT_EQ(rows.uniqueSize, 3000);
        const TFileEntryDuplicates& first = search->Entry(rows.rows[1]);
        // a, b and their alias names are one file, so with c there are two existing copies.
        EXPECT_EQ(search->ExistingCopies(first.Checksum()), 2);
        auto at = [&](const std::string& path) -> const TFileEntryDuplicates& {
            for (int row : rows.rows)
                if (row != kGroupSeparatorRow && search->Entry(row).FullFileName() == path) return search->Entry(row);
            ADD_FAILURE() << path;
            return first;
        };
        // b is a again, not a copy of it; for c, a and b are one copy.
        EXPECT_EQ(search->CopiesIn(at(a), dir.Path("t/"), false), 0);
        EXPECT_EQ(search->CopiesIn(at(a), dir.Path("u/"), false), 1);
        EXPECT_EQ(search->CopiesIn(at(c), dir.Path("t/"), false), 1);
        EXPECT_EQ(search->CopiesIn(at(c), dir.Path("u/"), false), 0);
    }
    // Two names of one file are no group.
    for (const auto& entry : finder.Entries)
        if (entry.Size == 4000) {
            EXPECT_EQ(entry.DuplicateGroupId, 0) << entry.FullFileName();
        }
    // fromFileList searched after the first finder had stored a-c, so its one pair came from the
    // cache.
    EXPECT_EQ(fromFileList.Counters.fromCache, 1);
}

// SetKey makes a record's key print as another record's size and full path, while SetKeyText
// stores plain text. Two keys match only when their printed texts are equal, however each key was
// made.
TEST(DuplicateList, KeysCompareAsTheirTexts) {
    TDuplicateList list;
    TFileEntryDuplicates& a = list.Add("a", "/x/", 2000, 0);
    TFileEntryDuplicates& twice = list.Add("a", "/x/", 2000, 0);  // one file listed from two roots
    TFileEntryDuplicates& split = list.Add("a", "/x/", 3000, 0);
    TFileEntryDuplicates& slashed = list.Add("x/a", "/", 3000, 0);  // the same full path cut elsewhere
    TFileEntryDuplicates& gone = list.Add("g", "/y/", 2000, 0);
    std::vector<TFileEntryDuplicates*> members;
    for (int k = 0; k < 9; ++k) members.push_back(&list.Add("m" + std::to_string(k), "/z/", 2000, 0));
    members[0]->SetKey(a);
    members[1]->SetKey(twice);
    members[2]->SetKey(split);
    members[3]->SetKey(slashed);
    // 1002 and +1002 are different texts, so these two keys must not match.
    list.SetKeyText(*members[4], "1002");
    list.SetKeyText(*members[5], "+1002");
    gone.MarkDeleted();
    members[6]->SetKey(gone);
    members[7]->SetKey(a);
    // members[8] has no key.
    EXPECT_EQ(members[0]->Checksum(), "           2,000 /x/a");
    // A key taken from a deleted record keeps the size part but has an empty path.
    EXPECT_EQ(members[6]->Checksum(), "           2,000 ");
    EXPECT_EQ(members[5]->Checksum(), "+1002");
    EXPECT_EQ(members[8]->Checksum(), "");
    for (const TFileEntryDuplicates* p : members) {
        for (const TFileEntryDuplicates* q : members) {
            // Every pair of members, each member with itself included, must agree between SameKey,
            // KeyIs and plain text equality.
            EXPECT_EQ(p->SameKey(*q), p->Checksum() == q->Checksum()) << p->Checksum() << " / " << q->Checksum();
            EXPECT_EQ(p->KeyIs(q->Checksum()), p->Checksum() == q->Checksum()) << p->Checksum();
        }
        // KeyIs matches the whole text, not a prefix of it.
        EXPECT_FALSE(p->KeyIs(p->Checksum() + "x"));
        // members[8] has no key, so its Checksum is empty and HasKey is false.
        EXPECT_EQ(p->HasKey(), !p->Checksum().empty());
    }

    // A deleted first file loses its name and folder, not its group's key.
    a.MarkDeleted();
    EXPECT_EQ(a.FileName(), "");
    EXPECT_EQ(a.Path(), "");
    EXPECT_FALSE(a.HasKey());
    // The key survives a's deletion, and so does its match with members[1], which was keyed by the
    // record listed a second time.
    EXPECT_EQ(members[7]->Checksum(), "           2,000 /x/a");
    EXPECT_TRUE(members[7]->SameKey(*members[1]));
}

// first is taken by reference before 30001 more additions and the move into a finder, and it must
// still be the same object afterwards.
TEST(DuplicateList, RecordsNamesAndFoldersStayPutAsTheListGrowsAndMoves) {
    TDuplicateList list;
    const TFileEntryDuplicates& first = list.Add("first", "/f/", 1, 0);
    // Far more name bytes than one block of the arena, one long name beyond it.
    const std::string longName(100000, 'n');
    for (int k = 0; k < 30000; ++k) {
        // At k == 15000 the long name is added first, so it lands at position 15001 and every
        // later file shifts by one more.
        if (k == 15000) list.Add(longName, "/long/", k, 0);
        list.Add("file number " + std::to_string(k), "/d" + std::to_string(k / 7) + "/", k, 0);
    }
    ScanModel model;
    // Empty cache file names are enough here: this test takes the list but never searches.
    TCompareCache cache{"", ""};
    TDuplicateFinder finder{model, cache};
    finder.TakeList(std::move(list));
    ASSERT_EQ(finder.Entries.size(), 30002u);
    EXPECT_EQ(&finder.Entries[0], &first);
    EXPECT_EQ(first.FullFileName(), "/f/first");
    EXPECT_EQ(finder.Entries[15001].FullFileName(), "/long/" + longName);
    for (std::size_t i = 1; i < finder.Entries.size(); ++i) {
        // Position i holds file number i - 1 up to 15000 and file number i - 2 after the long
        // name: position 15002 is file 15000.
        const int k = static_cast<int>(i) - (i > 15001 ? 2 : 1);
        if (i == 15001) continue;
        ASSERT_EQ(finder.Entries[i].FullFileName(), "/d" + std::to_string(k / 7) + "/file number " + std::to_string(k));
    }
    // The index list is in duplicate order: size descending.
    EXPECT_EQ(finder.Entry(finder.duplicateFilesLVItems[0]).FileName(), "file number 29999");
}

TEST_F(DuplicateFinderTest, CollectingWhileListingGivesTheListOfTheWholeScan) {
    // Twenty files, four per folder, of 1024 to 1054 bytes are listed; the four-byte small file is
    // left out.
    for (int d = 0; d < 5; ++d)
        for (int f = 0; f < 4; ++f)
            dir.WriteFile("t/d" + std::to_string(d) + "/sub/f" + std::to_string(f), Bytes(1024 + 10 * f, 'a'));
    dir.WriteFile("t/small", "tiny");
    Collect(dir.Path("t"));

    TDuplicateList listed;
    TThreadScanX scan(model);
    // The threaded scan uses the same floor and filter as Collect, so both lists must hold the
    // same files.
    scan.Init(dir.Path("t"), true, "*.*", "", kDuplicateMinSize, 0, {});
    std::size_t most = 0;
    scan.OnFilesListed = [&](const TFileTypeList& files, std::size_t from) {
        // Handed-over files are dropped: each call sees only new ones.
        EXPECT_EQ(from, 0u);
        most = std::max(most, files.size());
        AddListedFiles(listed, files, from);
    };
    // With KeepFiles false, tempFilesAr ends empty and no call sees more than one folder's four
    // files.
    scan.KeepFiles = false;
    scan.Start();
    scan.WaitFor();
    EXPECT_TRUE(scan.tempFilesAr.empty());
    EXPECT_LE(most, 4u);
    TDuplicateFinder collected{model, cache};
    collected.TakeList(std::move(listed));
    ASSERT_EQ(collected.Entries.size(), 20u);
    ASSERT_EQ(collected.Entries.size(), finder.Entries.size());
    // Rows are compared in index order, so both lists must also be sorted the same way.
    for (int row = 0; row < collected.duplicateFilesLVItems.Count(); ++row) {
        const TFileEntryDuplicates& a = collected.Entry(collected.duplicateFilesLVItems[row]);
        const TFileEntryDuplicates& b = finder.Entry(finder.duplicateFilesLVItems[row]);
        EXPECT_EQ(a.FullFileName(), b.FullFileName());
        EXPECT_EQ(a.Size, b.Size);
        EXPECT_EQ(a.DateM, b.DateM);
    }
}

// Drive colons, slashes, backslashes and semicolons collapse into single underscores with none at
// the ends; spaces and characters such as +,[]~ stay; letters outside ASCII are not kept as they
// are.
TEST(DuplicatesBaseName, FolderSpecifications) {
    const struct {
        const char* folders;
        const char* base;
    } cases[] = {
        {"C:\\Photos;D:\\Backup\\Photos", "tandrel_cache_C_Photos_D_Backup_Photos"},
        {"/home/u/Photos;/mnt/Backup/", "tandrel_cache_home_u_Photos_mnt_Backup"},
        {"/a b/x+y,[1]~", "tandrel_cache_a b_x+y,[1]~"},
        {"/data/Ünïcode", "tandrel_cache_data_n_code"},
    };
    for (const auto& c : cases) EXPECT_EQ(DuplicatesBaseName(c.folders), c.base) << c.folders;
}

TEST_F(DuplicateFinderTest, FilesRoundTripAndResultsStopAtAnEmptyLine) {
    dir.WriteFile("t/a", Bytes(5000, 'a'));
    dir.WriteFile("t/b", Bytes(5000, 'a'));
    dir.WriteFile("t/c", Bytes(4000, 'c'));
    dir.WriteFile("t/d", Bytes(4000, 'c'));
    dir.WriteFile("t/e", Bytes(3000, 'e'));
    const std::string spec = dir.Path("t");
    // The file list is saved before the search and the results after it.
    Collect(spec);
    ASSERT_TRUE(finder.SaveFileList(spec));
    ASSERT_TRUE(finder.FindDuplicates());
    ASSERT_TRUE(finder.SaveResults(spec));

    TDuplicateFinder loaded{model, cache};
    ASSERT_TRUE(loaded.LoadFileList(spec));
    ASSERT_EQ(loaded.Entries.size(), 5u);
    EXPECT_EQ(loaded.Entry(loaded.duplicateFilesLVItems[0]).FullFileName(), dir.Path("t/a"));

    // One results line per grouped file (a, b, c, d); each line starts with name|folder and ends
    // with |group id, 1001 for a.
    TStringList lines = ReadFromFile(DuplicatesResultsFile(spec));
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0].substr(0, lines[0].find('|', 2)), "a|" + dir.Path("t/"));
    EXPECT_EQ(lines[0].substr(lines[0].rfind('|')), "|1001");
    ASSERT_TRUE(loaded.LoadResults(spec));
    // e, alone in its size, is not in the results, so loading gives only the four grouped files.
    EXPECT_EQ(loaded.Entries.size(), 4u);
    // A loaded entry's key is the group id text as written, 1002 for the second group.
    EXPECT_EQ(loaded.Entry(loaded.duplicateFilesLVItems[3]).Checksum(), "1002");
    EXPECT_EQ(loaded.GroupFilter({}).groups, 2);

    // An empty line inserted after the second line ends the reading, so only a and b are loaded.
    lines.insert(lines.begin() + 2, "");
    ASSERT_TRUE(SaveTextFile(lines, DuplicatesResultsFile(spec)));
    ASSERT_TRUE(loaded.LoadResults(spec));
    EXPECT_EQ(loaded.Entries.size(), 2u);
    // A specification with no saved results makes LoadResults fail.
    EXPECT_FALSE(loaded.LoadResults(spec + "/nothing"));
}

TEST_F(DuplicateFinderTest, GroupFilterRulesCleanupAndDeletedEntries) {
    const std::string photo = Bytes(6000, 'p');
    dir.WriteFile("Photos/2010/x.jpg", photo);
    dir.WriteFile("Backup/2010/x.jpg", photo);
    dir.WriteFile("Photos/2011/y.jpg", Bytes(5000, 'y'));
    dir.WriteFile("Photos/2012/y.jpg", Bytes(5000, 'y'));
    dir.WriteFile("Photos/2012/z.jpg", Bytes(5000, 'y'));
    Collect(dir.path());
    ASSERT_TRUE(finder.FindDuplicates());
    // There are two groups: x.jpg in Photos/2010 and Backup/2010, and the three 5000-byte files.
    // -backup drops the group with a Backup member and keeps the three-file group.
    const struct {
        TGroupFilterOptions options;
        int groups, files;
    } cases[] = {
        {{}, 2, 5},
        {{"backup", false, false}, 0, 0},  // matches one member of a pair only
        {{"-backup", false, false}, 1, 3},
        // 2010 and 2010 kept; 2011 alone dropped, the two in 2012 kept
        {{"", false, true}, 2, 4},
        {{"", true, false}, 2, 4},
    };
    for (const auto& c : cases) {
        const TDuplicateRows rows = finder.GroupFilter(c.options);
        EXPECT_EQ(rows.groups, c.groups) << c.options.filter;
        EXPECT_EQ(rows.files, c.files) << c.options.filter;
    }

    const std::string key = finder.Entry(finder.GroupFilter({}).rows[1]).Checksum();
    EXPECT_EQ(finder.ExistingCopies(key), 2);
    const TFileEntryDuplicates* x2010 = nullptr;
    for (const auto& entry : finder.Entries)
        if (entry.FullFileName() == dir.Path("Photos/2010/x.jpg")) x2010 = &entry;
    ASSERT_NE(x2010, nullptr);
    // The same folder gives 1 with the last argument true and 0 with false, and the folder must
    // match in exact case.
    EXPECT_EQ(finder.CopiesIn(*x2010, dir.Path("Backup/"), true), 1);
    EXPECT_EQ(finder.CopiesIn(*x2010, dir.Path("Backup/"), false), 0);
    EXPECT_EQ(finder.CopiesIn(*x2010, dir.Path("BACKUP/"), true), 0);
    EXPECT_EQ(finder.CopiesIn(*x2010, dir.Path("Photos/"), true), 0);  // itself is no copy
    ASSERT_TRUE(platform::DeleteFile(dir.Path("Photos/2012/z.jpg")));
    // One listed file is gone from disk, so CleanUpDeleted drops it and four grouped files remain.
    EXPECT_EQ(finder.CleanUpDeleted(), 1);
    EXPECT_EQ(finder.GroupFilter({}).files, 4);
    // Only the very path: another case names another file.
    EXPECT_FALSE(finder.MarkDeleted(dir.Path("BACKUP/2010/X.JPG")));
    // With the backup x.jpg marked deleted, its group keeps one member, which no longer counts as
    // a group.
    EXPECT_TRUE(finder.MarkDeleted(dir.Path("Backup/2010/x.jpg")));
    EXPECT_EQ(finder.GroupFilter({}).groups, 1);
    EXPECT_EQ(finder.GroupMembers(key).size(), 1u);
}

TEST_F(DuplicateFinderTest, AnInterruptedSaveKeepsThePreviousListAndResults) {
    dir.WriteFile("t/a", Bytes(5000, 'a'));
    dir.WriteFile("t/b", Bytes(5000, 'a'));
    const std::string spec = dir.Path("t");
    Collect(spec);
    ASSERT_TRUE(finder.FindDuplicates());
    ASSERT_TRUE(finder.SaveFileList(spec) && finder.SaveResults(spec));
    const std::string list = DuplicatesFileListFile(spec), results = DuplicatesResultsFile(spec);
    const std::string listBefore = ReadBytes(list), resultsBefore = ReadBytes(results);

    // 3000 more files, alternating 3000 and 3001 bytes, make both saved files long enough that the
    // write failure set below falls inside them.
    for (int i = 0; i < 3000; ++i) dir.WriteFile("t/more/file" + std::to_string(i), Bytes(3000 + i % 2, 'm'));
    Collect(spec);
    ASSERT_TRUE(finder.FindDuplicates());
    {
        testing::FailWritesAfter stop(100000);
        EXPECT_FALSE(finder.SaveFileList(spec));
        EXPECT_FALSE(finder.SaveResults(spec));
    }
    // Both files keep their earlier bytes, and no file with a temporary save name is left in the
    // folder.
    EXPECT_EQ(ReadBytes(list), listBefore);
    EXPECT_EQ(ReadBytes(results), resultsBefore);
    platform::FolderEnumerator folder(ExtractFilePath(results));
    platform::FindRecord record;
    while (folder.Next(record)) EXPECT_FALSE(platform::IsAtomicTemporaryName(record.name)) << record.name;

    ASSERT_TRUE(finder.SaveFileList(spec) && finder.SaveResults(spec));
    TDuplicateFinder loaded{model, cache};
    ASSERT_TRUE(loaded.LoadFileList(spec));
    // 3002 entries are a, b and the 3000 new files; the file list holds every collected file,
    // grouped or not.
    EXPECT_EQ(loaded.Entries.size(), 3002u);
}

}  // namespace
}  // namespace tandrel
