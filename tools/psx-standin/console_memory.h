#pragma once
// The stand-in's memory as an emulator process would have it: console RAM at a fixed address in
// the 32-bit space, laid out as the console kernel leaves it, with blocks of other kinds around
// it (see standin_layout.h).

#include <cstddef>
#include <cstdint>
#include <vector>

namespace standin {

enum class KernelLayout {
    Bios, ///< the table of tables as the console BIOS lays it out (holds the second signature)
    Alt,  ///< the other layout, which holds the first signature
    None, ///< no table at all
};

class ConsoleMemory {
public:
    /// Maps everything; throws std::runtime_error saying what could not be mapped.
    /// `copies` is 1 or 2; `extraMib` MiB of readable memory are added for benchmarks.
    ConsoleMemory(KernelLayout layout, int copies, unsigned extraMib);
    ~ConsoleMemory();
    ConsoleMemory(const ConsoleMemory&) = delete;
    ConsoleMemory& operator=(const ConsoleMemory&) = delete;

    /// The console RAM of copy `index` (0 or 1), and its process address.
    std::uint8_t* ram(int index = 0) const { return rams_.at(index); }
    std::uint32_t ramAddress(int index = 0) const;

private:
    struct Block {
        void* at;
        std::size_t size;
    };
    /// Places a console RAM at the first candidate whose whole site is free; false if none is.
    bool placeRam(std::uint64_t address, bool withNeighbours);
    void placeExtra(unsigned mib);

    std::vector<Block> blocks_;
    std::vector<std::uint8_t*> rams_;
};

/// Writes the console kernel's table of tables into `ram`.
void writeKernelTables(std::uint8_t* ram, KernelLayout layout);

} // namespace standin
