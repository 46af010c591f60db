/*
 * Checks how one copy of the console RAM is chosen among several candidates, using an in-memory
 * process instead of a real one. Tables of cases fill a FakeCopies, whose probe() hands out read,
 * writable and wait callbacks; the wait changes the running buffers, so a copy can be seen to
 * differ between two reads. When nothing changes, the choice is Undecided and carries pending
 * copies, and later looks through decide() settle it. The fake also logs reads and waits, so the
 * tests check which views were touched and how often, besides the answer.
 */
#include "locate/live_copy.h"
#include "locate/ram_recognisers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>

namespace tobimaru {
namespace {

/// A process with copies of the console RAM: each place is a view of a buffer (mirrored views
/// share one), writable or not; a running game changes its buffer during the wait.
struct FakeCopies {
    struct Buffer {
        // Buffers start with identical bytes, so content alone cannot tell one copy from another;
        // only a change over time can.
        std::vector<std::uint8_t> bytes = std::vector<std::uint8_t>(kConsoleRamSize, 0x5A);
        bool running = false;
        // Set below the full size, this makes a read come back short, as when part of the RAM
        // cannot be read.
        std::size_t readable = kConsoleRamSize; ///< bytes a read copies
    };
    // Two views holding the same buffer see each other's changes at once, while `writable` belongs
    // to the view and may differ between them.
    struct View {
        std::shared_ptr<Buffer> buffer;
        bool writable = true;
    };
    // Keys are RAM+0, whereas add(), touch() and the candidate lists speak of RAM+0x100. The view
    // added as 0x20000100 is stored under 0x20000000.
    std::map<WideAdrs, View> views; ///< by RAM+0
    // Logged before the lookup, so a read at an address without a view is recorded too.
    std::vector<WideAdrs> reads;
    int waits = 0;

    /// Adds a view at RAM+0x100 == `base`, of `buffer` or of a new buffer; returns the buffer.
    std::shared_ptr<Buffer> add(WideAdrs base, bool writable, bool running,
                                std::shared_ptr<Buffer> buffer = nullptr) {
        // `running` counts only for a new buffer; a view added to an existing one keeps that
        // buffer's state, whatever is passed.
        if (!buffer) {
            buffer = std::make_shared<Buffer>();
            buffer->running = running;
        }
        views[base - kTableOfTablesOffset] = {buffer, writable};
        return buffer;
    }

    // The callbacks capture `this`, so the FakeCopies must stay alive and in place as long as a
    // probe or a callback copied from it is used.
    LiveCopyProbe probe() {
        LiveCopyProbe probe;
        probe.read = [this](WideAdrs address, std::span<std::uint8_t> into) -> std::size_t {
            reads.push_back(address);
            // The lookup wants the exact start of a view; an address further inside it reads 0
            // bytes.
            const auto view = views.find(address);
            if (view == views.end())
                return 0;
            const Buffer& buffer = *view->second.buffer;
            // The smallest of the three sizes keeps the copy within both the caller's span and the
            // buffer.
            const std::size_t n = std::min({into.size(), buffer.readable, buffer.bytes.size()});
            std::memcpy(into.data(), buffer.bytes.data(), n);
            return n;
        };
        probe.writable = [this](WideAdrs address) {
            const auto view = views.find(address);
            return view != views.end() && view->second.writable;
        };
        probe.wait = [this] {
            ++waits;
            // The loop goes over views, so a buffer seen through two of them is raised twice in
            // one wait, from 0x5A to 0x5C. It still differs from the first read, which is what the
            // comparison needs.
            for (auto& [address, view] : views)
                if (view.buffer->running)
                    ++view.buffer->bytes[0x1FFFFF]; // the last byte: a partial compare misses it
        };
        return probe;
    }
};

TEST(ChooseLiveCopy, PicksTheWritableCopyThatChanges) {
    // Candidates and the expected address are RAM+0x100 values. Several lists are out of order, so
    // taking the first candidate would not pass.
    struct Case {
        const char* label;
        std::function<void(FakeCopies&)> setUp;
        std::vector<WideAdrs> candidates;
        WideAdrs address;
        LiveCopyReason reason;
    } const cases[] = {
        {"a frozen copy lower than the live one",
         [](FakeCopies& f) {
             // Taking the lowest writable copy would give 0x10000100 here; the change seen at
             // 0x20000100 has to outweigh the lower address.
             f.add(0x10000100, true, false);
             f.add(0x20000100, true, true);
         },
         {0x20000100, 0x10000100},
         0x20000100,
         LiveCopyReason::Live},
        {"a read-only mirror lower than the writable view of the same RAM",
         [](FakeCopies& f) {
             const auto ram = f.add(0x30000100, true, true);
             f.add(0x20000100, false, true, ram);
         },
         {0x20000100, 0x30000100},
         0x30000100,
         LiveCopyReason::Live},
        {"two writable live views: the lowest",
         [](FakeCopies& f) {
             // The frozen copy at 0x20000100 is the lowest of the three, so the lowest address is
             // sought among the live views and not among all writable ones.
             const auto ram = f.add(0x40000100, true, true);
             f.add(0x30000100, true, true, ram);
             f.add(0x20000100, true, false);
         },
         {0x40000100, 0x20000100, 0x30000100},
         0x30000100,
         LiveCopyReason::Live},
        {"nothing changes in several writable copies: undecided, the lowest meanwhile",
         [](FakeCopies& f) {
             // The read-only copy at 0x10000100 is lower still but is passed over, which leaves
             // 0x20000100 as the provisional address.
             f.add(0x10000100, false, false);
             f.add(0x30000100, true, false);
             f.add(0x20000100, true, false);
         },
         {0x30000100, 0x10000100, 0x20000100},
         0x20000100,
         LiveCopyReason::Undecided},
        {"a running copy that cannot be read whole is not judged live",
         [](FakeCopies& f) {
             // One byte short of whole, and the missing byte is the last one, the very byte that
             // wait() changes. The short read must not count as evidence, so the lowest writable
             // copy is only a provisional answer.
             f.add(0x10000100, true, true)->readable = kConsoleRamSize - 1;
             f.add(0x20000100, true, false);
         },
         {0x10000100, 0x20000100},
         0x10000100,
         LiveCopyReason::Undecided},
        {"the one writable copy does not change: it is still the one",
         [](FakeCopies& f) {
             // The read-only copy is the one that changes, yet being the sole writable copy
             // decides it. The wait still happens in this case.
             f.add(0x10000100, false, true);
             f.add(0x20000100, true, false);
         },
         {0x10000100, 0x20000100},
         0x20000100,
         LiveCopyReason::OnlyWritable},
        {"nothing writable: the lowest",
         [](FakeCopies& f) {
             f.add(0x30000100, false, true);
             f.add(0x20000100, false, false);
         },
         {0x30000100, 0x20000100},
         0x20000100,
         LiveCopyReason::Lowest},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        FakeCopies fake;
        c.setUp(fake);
        const auto choice = chooseLiveCopy(c.candidates, fake.probe());
        ASSERT_TRUE(choice);
        EXPECT_EQ(choice->address, c.address);
        EXPECT_EQ(choice->reason, c.reason);
        // Read-only candidates count as examined too, although their contents are not read.
        EXPECT_EQ(choice->examined, c.candidates.size());
        EXPECT_EQ(choice->pending.empty(), c.reason != LiveCopyReason::Undecided);
        // One wait for all, and only when something writable is there to compare.
        EXPECT_EQ(fake.waits, c.reason == LiveCopyReason::Lowest ? 0 : 1);
        // Two reads per address are enough: one before the wait and one after it. at() throws if
        // an address was read where no view was added.
        for (const WideAdrs read : fake.reads) {
            EXPECT_TRUE(fake.views.at(read).writable) << "read-only view read at " << read;
            EXPECT_LE(std::count(fake.reads.begin(), fake.reads.end(), read), 2);
        }
    }
}

TEST(ChooseLiveCopy, ExaminesTheLowestDistinctCandidatesUpToTheCap) {
    FakeCopies fake;
    std::vector<WideAdrs> candidates;
    // The loop runs one past the cap, so there is one copy more than may be examined.
    for (std::size_t i = 0; i <= kLiveCopyCandidateCap; ++i) {
        const WideAdrs base = 0x10000100 + static_cast<WideAdrs>(i) * 0x1000000;
        fake.add(base, true, i == kLiveCopyCandidateCap); // only the one past the cap runs
        // Inserting pairs at the front gives a descending list with each address twice. The choice
        // must therefore sort and drop duplicates before it applies the cap.
        candidates.insert(candidates.begin(), {base, base});
    }
    const auto choice = chooseLiveCopy(candidates, fake.probe());
    ASSERT_TRUE(choice);
    EXPECT_EQ(choice->address, 0x10000100);
    // Undecided proves the cap held: had the running copy, the highest one, been examined, it
    // would have been found live.
    EXPECT_EQ(choice->reason, LiveCopyReason::Undecided);
    EXPECT_EQ(choice->examined, kLiveCopyCandidateCap);
    EXPECT_EQ(choice->pending.candidates().size(), kLiveCopyCandidateCap);
    EXPECT_EQ(fake.reads.size(), 2 * kLiveCopyCandidateCap);
}

/// Changes the last byte of the copy whose RAM+0x100 is `base`, as a running game would.
void touch(FakeCopies& fake, WideAdrs base) {
    // The base must have been added before, since at() throws otherwise.
    ++fake.views.at(base - kTableOfTablesOffset).buffer->bytes[kConsoleRamSize - 1];
}

// A paused game left two writable copies of which one is frozen (a save state): the choice waits
// for the game to run instead of taking the lower one.
TEST(PendingCopies, DecidedByTheFirstCopyThatChangesLater) {
    // One call of decide(): `change` runs first, then the result must equal `decided`, where
    // nullopt means the copies stay pending.
    struct Look {
        std::function<void(FakeCopies&)> change; ///< what happens before the look
        std::optional<WideAdrs> decided;
    };
    struct Case {
        const char* label;
        std::vector<Look> looks;
    } const cases[] = {
        {"the higher copy runs once the game resumes",
         {{[](FakeCopies&) {}, std::nullopt},
          {[](FakeCopies& f) { touch(f, 0x30000100); }, 0x30000100}}},
        {"both change: the lowest",
         {{[](FakeCopies& f) {
               touch(f, 0x30000100);
               touch(f, 0x20000100);
           },
           0x20000100}}},
        {"a change before the first look counts from the choice's own look",
         {{[](FakeCopies& f) { touch(f, 0x20000100); }, 0x20000100}}},
        {"the read-only copy changing decides nothing",
         {{[](FakeCopies& f) { touch(f, 0x10000100); }, std::nullopt},
          {[](FakeCopies& f) { touch(f, 0x10000100); }, std::nullopt},
          {[](FakeCopies& f) { touch(f, 0x30000100); }, 0x30000100}}},
        {"a copy unreadable at the last look is compared from the next whole read on",
         {{[](FakeCopies& f) {
               // The last byte goes from 0x5A to 0x5B here, to 0x5C in the second look and to 0x5D
               // in the third. The short read gives up the old comparison base, so the second look
               // only takes 0x5C as the new one, and 0x5D against 0x5C decides.
               f.views.at(0x30000000).buffer->readable = kConsoleRamSize / 2;
               touch(f, 0x30000100);
           },
           std::nullopt},
          {[](FakeCopies& f) {
               f.views.at(0x30000000).buffer->readable = kConsoleRamSize;
               touch(f, 0x30000100);
           },
           std::nullopt},
          {[](FakeCopies& f) { touch(f, 0x30000100); }, 0x30000100}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        FakeCopies fake;
        // No copy is running, so the wait inside chooseLiveCopy changes nothing and the choice is
        // certain to be Undecided.
        fake.add(0x10000100, false, false);
        fake.add(0x20000100, true, false);
        fake.add(0x30000100, true, false);
        const WideAdrs candidates[] = {0x30000100, 0x20000100, 0x10000100};
        auto choice = chooseLiveCopy(candidates, fake.probe());
        ASSERT_TRUE(choice);
        ASSERT_EQ(choice->reason, LiveCopyReason::Undecided);
        EXPECT_EQ(choice->address, 0x20000100);
        // Pending copies come sorted and without the read-only one, which is why a change at
        // 0x10000100 decides nothing.
        EXPECT_EQ(choice->pending.candidates(), (std::vector<WideAdrs>{0x20000100, 0x30000100}));
        PendingCopies pending = choice->pending;
        const CopyRead read = fake.probe().read;
        for (std::size_t i = 0; i < c.looks.size(); ++i) {
            SCOPED_TRACE("look " + std::to_string(i + 1));
            c.looks[i].change(fake);
            // Cleared before each look, so the check below sees that look's reads alone.
            fake.reads.clear();
            EXPECT_EQ(pending.decide(read), c.looks[i].decided);
            for (const WideAdrs address : fake.reads)
                EXPECT_TRUE(fake.views.at(address).writable) << "read-only view read";
            EXPECT_EQ(pending.empty(), c.looks[i].decided.has_value());
        }
        ASSERT_TRUE(pending.empty()) << "each case ends decided";
        // Even a fresh change must go unnoticed once a copy is chosen: decide() returns nullopt
        // without reading anything.
        touch(fake, 0x20000100);
        fake.reads.clear();
        EXPECT_EQ(pending.decide(read), std::nullopt) << "nothing pending after the decision";
        EXPECT_TRUE(fake.reads.empty());
    }
}

TEST(ChooseLiveCopy, NoCandidateOrAMissingCallback) {
    FakeCopies fake;
    EXPECT_FALSE(chooseLiveCopy({}, fake.probe()));
    // The list is not empty here, so the missing callback is what is put to the test; the call
    // above shows that an empty list gives no choice and no exception.
    const WideAdrs candidate[] = {0x20000100};
    const std::function<void(LiveCopyProbe&)> unsetters[] = {
        [](LiveCopyProbe& probe) { probe.read = nullptr; },
        [](LiveCopyProbe& probe) { probe.writable = nullptr; },
        [](LiveCopyProbe& probe) { probe.wait = nullptr; },
    };
    for (const auto& unset : unsetters) {
        // A fresh probe each time, so exactly one callback is missing.
        LiveCopyProbe probe = fake.probe();
        unset(probe);
        EXPECT_THROW(chooseLiveCopy(candidate, probe), std::invalid_argument);
    }
}

} // namespace
} // namespace tobimaru
