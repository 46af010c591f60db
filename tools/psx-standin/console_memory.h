#pragma once
// The stand-in's memory as an emulator process would have it: console RAM at a fixed address,
// laid out as the console kernel leaves it, with blocks of other kinds around it, and the other
// shapes emulators give it (see standin_layout.h).

#include "standin_os.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace standin {

enum class KernelLayout {
    Bios,        ///< the table of tables as the console BIOS lays it out (second signature)
    Alt,         ///< the other layout, which holds the first signature
    None,        ///< no table at all
    Hle,         ///< no table; the words a built-in high-level BIOS leaves
    Replacement, ///< the table as an open-source replacement BIOS writes it
};

/// What to map, from the command line.
struct MemoryShape {
    KernelLayout kernel = KernelLayout::Bios;
    int copies = 1;          ///< console RAMs: 1 or 2
    unsigned extraMib = 0;   ///< MiB of readable memory added for benchmarks
    bool high = false;       ///< the first console RAM and its blocks above 4 GiB
    int views = 1;           ///< mappings of the first console RAM (1: a private one)
    bool frozenCopy = false; ///< a copy of the first console RAM below it (see freeze())
    std::string sharedName;  ///< the first console RAM in named shared memory (empty: not)
};

class ConsoleMemory {
public:
    /// Maps everything; throws std::runtime_error saying what could not be mapped or created.
    explicit ConsoleMemory(const MemoryShape& shape);
    ~ConsoleMemory();
    ConsoleMemory(const ConsoleMemory&) = delete;
    ConsoleMemory& operator=(const ConsoleMemory&) = delete;

    /// The console RAM of copy `index` (0 or 1), and its process address. For copy 0 that is
    /// the live view, the one the game writes through.
    std::uint8_t* ram(int index = 0) const { return rams_.at(index); }
    std::uint64_t ramAddress(int index = 0) const;
    /// The process addresses of all views of the first console RAM, the live one first (just
    /// that one without --views).
    const std::vector<std::uint64_t>& viewAddresses() const { return views_; }
    /// The process address of the frozen copy; 0 when there is none.
    std::uint64_t frozenAddress() const;
    /// Copies the first console RAM's bytes into the frozen copy, once the game has started;
    /// nothing when there is no frozen copy.
    void freeze();

private:
    struct Block {
        void* at;
        std::size_t size;
        bool shared; ///< a view of shared_, not a private allocation
    };
    /// Maps `size` bytes at `address` if the whole site (with the blocks below when
    /// `withNeighbours`, and the gap above) is free: a view of shared_ when `shared`, a private
    /// allocation otherwise. Nullptr when the site is taken.
    std::uint8_t* place(std::uint64_t address, std::size_t size, bool withNeighbours, bool shared,
                        os::Access access);
    /// Places `size` bytes at the first free site above `at` in `step` steps, ending (gap
    /// included) below `ceiling`; moves `at` to it. Nullptr when there is none.
    std::uint8_t* placeAbove(std::uint64_t& at, std::uint64_t step, std::uint64_t ceiling,
                             std::size_t size, bool shared, os::Access access);
    void placeExtra(unsigned mib);
    void releaseAll();

    std::unique_ptr<os::SharedMemory> shared_;
    std::vector<Block> blocks_;
    std::vector<std::uint8_t*> rams_;
    std::vector<std::uint64_t> views_;
    std::uint8_t* frozen_ = nullptr;
};

/// Writes the console kernel's table of tables (or, for Hle, its words) into `ram`.
void writeKernelTables(std::uint8_t* ram, KernelLayout layout);

} // namespace standin
